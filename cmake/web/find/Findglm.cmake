qv_web_interface(glm::glm INCLUDE "${QV_WEB_HOST_INCLUDE}")
set(glm_FOUND TRUE)
