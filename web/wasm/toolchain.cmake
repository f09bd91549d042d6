# Included into the project's CMake run for the WebAssembly build (CMAKE_PROJECT_INCLUDE).
# Emscripten's platform file declares that it has no shared libraries, which turns the
# library's shared target into a second static archive of the same name, and CMake refuses two
# rules for one file. The page links the static archive only; declaring shared libraries
# possible keeps the two targets apart (the shared one is configured, never built).
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS TRUE)
