# Debian's spdlog headers, header-only on the fmt above (browser build).
qv_web_interface(spdlog::spdlog INCLUDE "${QV_WEB_HOST_INCLUDE}" DEFINE SPDLOG_FMT_EXTERNAL=1 LINK fmt::fmt)
set(spdlog_FOUND TRUE)
