# Debian's fmt headers, header-only (browser build).
qv_web_interface(fmt::fmt INCLUDE "${QV_WEB_HOST_INCLUDE}" DEFINE FMT_HEADER_ONLY=1)
set(fmt_FOUND TRUE)
