// Just enough PNG reading for screenshots (8-bit RGB or RGBA, not interlaced), to check what a page
// drew without another package.
import { inflateSync } from "node:zlib";

export class PNG {
  constructor(width, height, channels, pixels) {
    Object.assign(this, { width, height, channels, pixels });
  }

  static decode(buffer) {
    const buf = Buffer.from(buffer);
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
    let pos = 8, width = 0, height = 0, depth = 0, type = 0;
    const idat = [];
    while (pos < buf.length) {
      const len = buf.readUInt32BE(pos);
      const kind = buf.toString("latin1", pos + 4, pos + 8);
      const body = buf.subarray(pos + 8, pos + 8 + len);
      if (kind === "IHDR") {
        width = body.readUInt32BE(0); height = body.readUInt32BE(4); depth = body[8]; type = body[9];
        if (body[12] !== 0) throw new Error("interlaced PNG");
      } else if (kind === "IDAT") idat.push(body);
      else if (kind === "IEND") break;
      pos += 12 + len;
    }
    if (depth !== 8 || (type !== 2 && type !== 6)) throw new Error(`PNG type ${type}/${depth} not read here`);
    const channels = type === 6 ? 4 : 3;
    const raw = inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
      const filter = raw[y * (stride + 1)];
      const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
      const row = out.subarray(y * stride, (y + 1) * stride);
      const up = y > 0 ? out.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
      for (let x = 0; x < stride; x++) {
        const a = x >= channels ? row[x - channels] : 0, b = up[x], c = x >= channels ? up[x - channels] : 0;
        let v = line[x];
        if (filter === 1) v += a;
        else if (filter === 2) v += b;
        else if (filter === 3) v += (a + b) >> 1;
        else if (filter === 4) {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        row[x] = v & 255;
      }
    }
    return new PNG(width, height, channels, out);
  }

  pixel(x, y) {
    const i = (y * this.width + x) * this.channels;
    return [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
  }

  /// Distinct colours (of a sample grid) and mean brightness, 0-255.
  stats() {
    const colours = new Set();
    let luma = 0, n = 0;
    for (let y = 0; y < this.height; y += 2) {
      for (let x = 0; x < this.width; x += 2) {
        const [r, g, b] = this.pixel(x, y);
        colours.add((r << 16) | (g << 8) | b);
        luma += 0.299 * r + 0.587 * g + 0.114 * b;
        n++;
      }
    }
    return { distinctColours: colours.size, meanLuma: luma / n };
  }
}
