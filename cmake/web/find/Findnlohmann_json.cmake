qv_web_interface(nlohmann_json::nlohmann_json INCLUDE "${QV_WEB_HOST_INCLUDE}")
set(nlohmann_json_FOUND TRUE)
