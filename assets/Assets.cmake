# Builds the game's pictures, sounds and fonts and packs them into the five embedded tables.
#
# Included from resources/CMakeLists.txt, so that the generated table sources belong to the
# directory of the target that compiles them. Everything lands under ${CMAKE_BINARY_DIR}/assets:
#   res480/ res1024/ res2048/   the pictures, one rsvg-convert run per picture and bucket
#   contact-<bucket>.png        every picture of a bucket with its name, for review
#   sounds/  fonts/             the MP3 clips and the fonts (fonts/LICENSES holds their licences)
#   tables/                     <id>.b64, <id>.S and <id>.cpp per table
# After including, VK_ASSET_TABLE_SOURCES lists the generated sources to compile, and the global
# property VK_ASSETS_DIR names the folder that holds the pictures, sounds and fonts.
#
# -DVK_ASSETS_FROM=<another build tree>/assets takes that tree's finished pictures, sounds and fonts
# instead of making them again (CI makes them once, in its first tree, for every later one): only
# the tables are packed here. They must come from the same sources and be built first; a missing
# file is an error of this configure or of the build.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VK_SOX sox REQUIRED)
find_program(VK_LAME lame REQUIRED)
find_program(VK_ESPEAK espeak-ng REQUIRED)

set(VK_ASSETS_SRC ${PROJECT_SOURCE_DIR}/assets)
set(VK_TOOLS ${PROJECT_SOURCE_DIR}/tools)
set(VK_ASSETS_OUT ${CMAKE_BINARY_DIR}/assets)
set(VK_ASSET_BUCKETS res480 res1024 res2048)
set(VK_ASSETS_FROM "" CACHE PATH "Another build tree's assets folder whose pictures, sounds and fonts this tree packs instead of making them")
if(VK_ASSETS_FROM)
  get_filename_component(VK_ASSETS_MADE "${VK_ASSETS_FROM}" ABSOLUTE)
  foreach(_bucket IN LISTS VK_ASSET_BUCKETS)
    if(NOT EXISTS "${VK_ASSETS_MADE}/${_bucket}.sizes-ok")
      message(FATAL_ERROR "VK_ASSETS_FROM: ${VK_ASSETS_MADE} holds no finished ${_bucket} "
                          "(${_bucket}.sizes-ok): build the assets in that tree first")
    endif()
  endforeach()
else()
  set(VK_ASSETS_MADE ${VK_ASSETS_OUT})
endif()
set_property(GLOBAL PROPERTY VK_ASSETS_DIR ${VK_ASSETS_MADE})

# --- pictures --------------------------------------------------------------------------------
set(VK_PICTURE_CATALOG ${VK_ASSETS_SRC}/pictures/catalog.txt)
set(VK_PICTURE_DRAWING ${VK_ASSETS_SRC}/pictures/pictures.py ${VK_ASSETS_SRC}/pictures/cards.py
  ${PROJECT_SOURCE_DIR}/tools/pnginfo.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VK_PICTURE_CATALOG})
file(STRINGS ${VK_PICTURE_CATALOG} _catalog_lines REGEX "^[^#]")
set(VK_PICTURE_NAMES)
foreach(_line IN LISTS _catalog_lines)
  string(REGEX MATCH "^[^ ]+" _name "${_line}")
  list(APPEND VK_PICTURE_NAMES ${_name})
endforeach()

set(VK_ASSET_STAMPS)
foreach(_bucket IN LISTS VK_ASSET_BUCKETS)
  set(_pngs)
  set(_manifest "")
  foreach(_name IN LISTS VK_PICTURE_NAMES)
    set(_png ${VK_ASSETS_MADE}/${_bucket}/${_name})
    list(APPEND _pngs ${_png})
    string(APPEND _manifest "${_name}\t${_png}\n")
    if(VK_ASSETS_FROM)
      continue()
    endif()
    add_custom_command(
      OUTPUT ${_png}
      COMMAND Python3::Interpreter ${VK_ASSETS_SRC}/pictures/pictures.py
              ${VK_PICTURE_CATALOG} ${_bucket} ${_name} ${_png}
      DEPENDS ${VK_PICTURE_CATALOG} ${VK_PICTURE_DRAWING}
      COMMENT "Rendering ${_bucket}/${_name}"
      VERBATIM)
  endforeach()
  file(GENERATE OUTPUT ${VK_ASSETS_OUT}/manifests/${_bucket}.txt CONTENT "${_manifest}")
  set(VK_PICTURES_${_bucket} ${_pngs})
  if(VK_ASSETS_FROM)
    # Checked, and its contact sheet drawn, by the tree that made it.
    list(APPEND VK_ASSET_STAMPS ${VK_ASSETS_MADE}/${_bucket}.sizes-ok)
    continue()
  endif()

  # The build fails here when a picture is not exactly its catalog size.
  set(_stamp ${VK_ASSETS_OUT}/${_bucket}.sizes-ok)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND Python3::Interpreter ${VK_TOOLS}/check_png_sizes.py
            ${VK_PICTURE_CATALOG} ${_bucket} ${VK_ASSETS_OUT}/${_bucket} ${_stamp}
    DEPENDS ${_pngs} ${VK_TOOLS}/check_png_sizes.py ${VK_TOOLS}/pnginfo.py
    COMMENT "Checking the picture sizes of ${_bucket}"
    VERBATIM)
  set(_sheet ${VK_ASSETS_OUT}/contact-${_bucket}.png)
  add_custom_command(
    OUTPUT ${_sheet}
    COMMAND Python3::Interpreter ${VK_TOOLS}/contact_sheet.py
            ${VK_PICTURE_CATALOG} ${_bucket} ${VK_ASSETS_OUT}/${_bucket} ${_sheet}
    DEPENDS ${_pngs} ${_stamp} ${VK_TOOLS}/contact_sheet.py ${VK_TOOLS}/pnginfo.py
    COMMENT "Contact sheet of ${_bucket}"
    VERBATIM)
  list(APPEND VK_ASSET_STAMPS ${_stamp} ${_sheet})
endforeach()

# --- sounds ----------------------------------------------------------------------------------
set(VK_SOUND_RECIPES ${VK_ASSETS_SRC}/sounds/sounds.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VK_SOUND_RECIPES})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${VK_SOUND_RECIPES} --list
  OUTPUT_VARIABLE _sound_list OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" VK_SOUND_NAMES "${_sound_list}")
set(VK_SOUNDS)
set(_manifest "")
foreach(_name IN LISTS VK_SOUND_NAMES)
  set(_mp3 ${VK_ASSETS_MADE}/sounds/${_name})
  if(NOT VK_ASSETS_FROM)
    add_custom_command(
      OUTPUT ${_mp3}
      COMMAND Python3::Interpreter ${VK_SOUND_RECIPES} ${_name} ${_mp3}
      DEPENDS ${VK_SOUND_RECIPES}
      COMMENT "Making ${_name}"
      VERBATIM)
  endif()
  list(APPEND VK_SOUNDS ${_mp3})
  string(APPEND _manifest "${_name}\t${_mp3}\n")
endforeach()
file(GENERATE OUTPUT ${VK_ASSETS_OUT}/manifests/snds.txt CONTENT "${_manifest}")

# --- fonts -----------------------------------------------------------------------------------
set(VK_FONT_MAP ${VK_ASSETS_SRC}/fonts/fonts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VK_FONT_MAP})
file(STRINGS ${VK_FONT_MAP} _font_lines REGEX "^[^#]")
set(VK_FONTS)
set(_font_sources)
set(_manifest "")
foreach(_line IN LISTS _font_lines)
  string(REPLACE "|" ";" _fields "${_line}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _source)
  list(GET _fields 2 _package)
  if(NOT EXISTS "${_source}")
    message(FATAL_ERROR "Font ${_source} is missing: run scripts/setup.sh (package ${_package})")
  endif()
  list(APPEND VK_FONTS "${VK_ASSETS_MADE}/fonts/${_name}")
  list(APPEND _font_sources "${_source}")
  string(APPEND _manifest "${_name}\t${VK_ASSETS_MADE}/fonts/${_name}\n")
endforeach()
if(NOT VK_ASSETS_FROM)
  add_custom_command(
    OUTPUT ${VK_FONTS}
    COMMAND Python3::Interpreter ${VK_TOOLS}/fonts.py ${VK_FONT_MAP} ${VK_ASSETS_OUT}/fonts
    DEPENDS ${VK_FONT_MAP} ${_font_sources} ${VK_TOOLS}/fonts.py
    COMMENT "Copying the fonts and their licences"
    VERBATIM)
endif()
file(GENERATE OUTPUT ${VK_ASSETS_OUT}/manifests/fonts.txt CONTENT "${_manifest}")
# The fonts travel inside the executable; their licences are installed beside it.
install(DIRECTORY ${VK_ASSETS_MADE}/fonts/LICENSES/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/font-licenses)

# --- tables ----------------------------------------------------------------------------------
# One table per id: its files, and for the pictures the size check that must pass first.
set(VK_TABLE_res480_FILES ${VK_PICTURES_res480} ${VK_ASSETS_MADE}/res480.sizes-ok)
set(VK_TABLE_res1024_FILES ${VK_PICTURES_res1024} ${VK_ASSETS_MADE}/res1024.sizes-ok)
set(VK_TABLE_res2048_FILES ${VK_PICTURES_res2048} ${VK_ASSETS_MADE}/res2048.sizes-ok)
set(VK_TABLE_snds_FILES ${VK_SOUNDS})
set(VK_TABLE_fonts_FILES ${VK_FONTS})

# The browser build keeps each table's blob in its own file beside the page (VK_WEB_TABLES):
# wasm takes no .incbin, and a phone fetches only the pictures of its own bucket.
set(VK_ASSET_TABLE_SOURCES)
set(VK_ASSET_TABLE_BLOBS)
foreach(_id res480 res1024 res2048 snds fonts)
  set(_out ${VK_ASSETS_OUT}/tables)
  if(EMSCRIPTEN)
    set(_mode --separate)
    set(_outputs ${_out}/${_id}.b64 ${_out}/${_id}.cpp)
  else()
    set(_mode)
    set(_outputs ${_out}/${_id}.b64 ${_out}/${_id}.S ${_out}/${_id}.cpp)
  endif()
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND Python3::Interpreter ${VK_TOOLS}/pack_table.py ${_mode} ${_id}
            ${VK_ASSETS_OUT}/manifests/${_id}.txt ${_out}
    DEPENDS ${VK_TABLE_${_id}_FILES} ${VK_ASSETS_OUT}/manifests/${_id}.txt
            ${VK_TOOLS}/pack_table.py
    COMMENT "Packing the ${_id} table"
    VERBATIM)
  if(EMSCRIPTEN)
    list(APPEND VK_ASSET_TABLE_SOURCES ${_out}/${_id}.cpp)
  else()
    # The assembler does not report .incbin to the dependency scanner.
    set_source_files_properties(${_out}/${_id}.S PROPERTIES OBJECT_DEPENDS ${_out}/${_id}.b64)
    list(APPEND VK_ASSET_TABLE_SOURCES ${_out}/${_id}.S ${_out}/${_id}.cpp)
  endif()
  # Each table has the same names at file level: one unit each, never batched with the others.
  set_source_files_properties(${_out}/${_id}.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  list(APPEND VK_ASSET_TABLE_BLOBS ${_out}/${_id}.b64)
endforeach()

add_custom_target(assets ALL DEPENDS ${VK_ASSET_STAMPS})
# Every generated asset and table without compiling anything: what the reproducibility check
# builds a second time.
set(_table_outputs)
foreach(_id res480 res1024 res2048 snds fonts)
  list(APPEND _table_outputs ${VK_ASSETS_OUT}/tables/${_id}.b64 ${VK_ASSETS_OUT}/tables/${_id}.cpp)
  if(NOT EMSCRIPTEN)
    list(APPEND _table_outputs ${VK_ASSETS_OUT}/tables/${_id}.S)
  endif()
endforeach()
add_custom_target(asset_tables DEPENDS ${_table_outputs})
add_dependencies(asset_tables assets)
