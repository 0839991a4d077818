# The libraries of the browser build: SDL2 with its image, font and mixer libraries, FreeType and
# SQLite, built for WebAssembly by scripts/web-deps.sh into the prefix the web preset names
# (CMAKE_FIND_ROOT_PATH). Their CMake packages are static libraries; the satellites install no
# pkg-config file.
find_package(SDL2 CONFIG REQUIRED)
find_package(freetype CONFIG REQUIRED)
# SDL2_image decodes PNG with its own stb_image here, yet its package asks for libpng all the same.
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG INTERFACE IMPORTED)
endif()
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)

add_library(vk_sdl2 INTERFACE)
target_link_libraries(vk_sdl2 INTERFACE SDL2_mixer::SDL2_mixer-static SDL2_ttf::SDL2_ttf-static
                                        SDL2_image::SDL2_image-static SDL2::SDL2-static)
