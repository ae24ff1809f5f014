# Emscripten's own OpenAL, on the browser's Web Audio.
qv_web_interface(OpenAL::OpenAL LINK "-lopenal")
set(OpenAL_FOUND TRUE)
set(OPENAL_FOUND TRUE)
