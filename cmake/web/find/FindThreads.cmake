# No threads in the browser build: the target exists so that libraries that link it build unchanged.
qv_web_interface(Threads::Threads)
set(Threads_FOUND TRUE)
set(CMAKE_THREAD_LIBS_INIT "")
