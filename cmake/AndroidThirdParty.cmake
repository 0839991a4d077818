# The libraries an Android build takes from source, since the NDK has neither pkg-config nor
# Debian's packages. VK_THIRD_PARTY names a folder holding the unpacked source releases:
#   sqlite/        the SQLite amalgamation (sqlite3.c, sqlite3.h)
#   SDL2/          SDL 2 (2.30 or later), whose Java activity the host extends
#   SDL2_image/ SDL2_ttf/ SDL2_mixer/   the satellite libraries (SDL2_ttf with FreeType in its
#                  external/ folder, as its download script leaves it)
# SDL2 is built as libSDL2.so (SDL's activity loads it by that name); the rest link statically
# into libvornakorvel.so.
set(VK_THIRD_PARTY "" CACHE PATH "Folder of the unpacked SQLite and SDL2 source releases")
if(NOT IS_DIRECTORY "${VK_THIRD_PARTY}")
  message(FATAL_ERROR "An Android build needs VK_THIRD_PARTY (see android/README.md)")
endif()

add_library(vk_sqlite3 STATIC ${VK_THIRD_PARTY}/sqlite/sqlite3.c)
target_include_directories(vk_sqlite3 SYSTEM PUBLIC ${VK_THIRD_PARTY}/sqlite)
target_compile_definitions(vk_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS vk_sqlite3)

if(VK_WITH_SDL)
  set(SDL_SHARED ON CACHE BOOL "" FORCE)
  set(SDL_STATIC OFF CACHE BOOL "" FORCE)
  set(SDL_TEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VK_THIRD_PARTY}/SDL2 ${CMAKE_BINARY_DIR}/third_party/SDL2 EXCLUDE_FROM_ALL)
  # Built static, the satellites ask for SDL2::SDL2-static, and without it they go looking for an
  # installed SDL (which an NDK has not) and stop the configure. They are given the shared one
  # under that name: one SDL in the process, the one SDL's activity loads.
  if(NOT TARGET SDL2::SDL2-static)
    add_library(SDL2::SDL2-static ALIAS SDL2)
  endif()
  set(vk_shared_before ${BUILD_SHARED_LIBS})
  set(BUILD_SHARED_LIBS OFF)
  # Only what the game loads: PNG pictures (stb_image, inside SDL2_image), TrueType and OpenType
  # fonts (FreeType, which a release of SDL2_ttf fetches into external/), WAVE and MP3 sounds
  # (decoders inside SDL2_mixer). No codec library has to be found or fetched besides FreeType.
  foreach(option SDL2IMAGE_VENDORED SDL2IMAGE_SAMPLES SDL2IMAGE_TESTS SDL2IMAGE_INSTALL
                 SDL2IMAGE_AVIF SDL2IMAGE_BMP SDL2IMAGE_GIF SDL2IMAGE_JPG SDL2IMAGE_JXL
                 SDL2IMAGE_LBM SDL2IMAGE_PCX SDL2IMAGE_PNM SDL2IMAGE_QOI SDL2IMAGE_SVG
                 SDL2IMAGE_TGA SDL2IMAGE_TIF SDL2IMAGE_WEBP SDL2IMAGE_XCF SDL2IMAGE_XPM
                 SDL2IMAGE_XV SDL2TTF_SAMPLES SDL2TTF_INSTALL SDL2TTF_HARFBUZZ
                 SDL2MIXER_VENDORED SDL2MIXER_SAMPLES SDL2MIXER_INSTALL SDL2MIXER_CMD
                 SDL2MIXER_FLAC SDL2MIXER_MOD SDL2MIXER_MIDI SDL2MIXER_OPUS SDL2MIXER_GME
                 SDL2MIXER_WAVPACK SDL2MIXER_MP3_MPG123)
    set(${option} OFF CACHE BOOL "" FORCE)
  endforeach()
  foreach(option SDL2IMAGE_BACKEND_STB SDL2IMAGE_PNG SDL2TTF_VENDORED SDL2MIXER_WAVE SDL2MIXER_MP3
                 SDL2MIXER_MP3_DRMP3 SDL2MIXER_MP3_MINIMP3)
    set(${option} ON CACHE BOOL "" FORCE)
  endforeach()
  set(SDL2MIXER_VORBIS "" CACHE STRING "" FORCE)
  foreach(lib SDL2_image SDL2_ttf SDL2_mixer)
    add_subdirectory(${VK_THIRD_PARTY}/${lib} ${CMAKE_BINARY_DIR}/third_party/${lib} EXCLUDE_FROM_ALL)
  endforeach()
  set(BUILD_SHARED_LIBS ${vk_shared_before})
  # By their target names: built static, their namespaced names end in "-static".
  add_library(vk_sdl2 INTERFACE)
  target_link_libraries(vk_sdl2 INTERFACE SDL2::SDL2 SDL2_image SDL2_ttf SDL2_mixer)
endif()
