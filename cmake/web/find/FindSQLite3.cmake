# SQLite built by scripts/web-deps from Debian's source package.
qv_web_interface(SQLite::SQLite3 INCLUDE "${QV_WEB_DEPS}/sqlite/include" LINK "${QV_WEB_DEPS}/sqlite/lib/libsqlite3.a")
set(SQLite3_FOUND TRUE)
