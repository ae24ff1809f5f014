# FreeType built by scripts/web-deps from Debian's source package.
qv_web_interface(Freetype::Freetype INCLUDE "${QV_WEB_DEPS}/freetype/include/freetype2"
                 LINK "${QV_WEB_DEPS}/freetype/lib/libfreetype.a")
set(Freetype_FOUND TRUE)
set(FREETYPE_FOUND TRUE)
