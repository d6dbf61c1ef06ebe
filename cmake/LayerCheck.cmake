# The layers of src/, checked from the includes themselves: every folder is
# on every target's include path (headers are named from src/), so neither
# the compiler nor a link's PRIVATE stops a file including a header of a
# folder it must not know. Run at configure time, and by the test
# LayerCheck.SourcesKeepTheirLayers for includes added since:
#   cmake -DQUAVIX_LAYER_SRC=<src folder> -P LayerCheck.cmake
# Fails naming every include that breaks a rule. Includes inside #if count
# too: a rule holds whatever the build's options.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(NOT QUAVIX_LAYER_SRC)
  set(QUAVIX_LAYER_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)
endif()
get_filename_component(layer_src "${QUAVIX_LAYER_SRC}" ABSOLUTE)

# What each folder may include, besides itself: a folder (its own files),
# a folder followed by /* (the folder and all below it) or one header.
# A folder not named here follows the nearest one above it.
set(layer_base base)
# Tags: plain C++ on TagLib, beside base; nothing of ours below it.
set(layer_tags tags)
# The sound library's rooms, in the order the sound travels: each knows the
# root's interfaces and the rooms it takes from, none after it. The root
# (SoundLibrary, the modules' entries) knows them all.
set(layer_engine/sound "engine/sound/*")
set(layer_engine/sound/bytes engine/sound)
set(layer_engine/sound/decode engine/sound engine/sound/bytes)
set(layer_engine/sound/effects engine/sound)
set(layer_engine/sound/mix engine/sound engine/sound/decode engine/sound/effects)
set(layer_engine/sound/output engine/sound engine/sound/mix)
set(layer_engine base tags engine "engine/sound/*")
set(layer_playlist base tags engine playlist engine/sound/SoundLibrary.h engine/sound/bytes)
set(layer_search base search)
# Equaliser presets and other players' curve files: plain code on base.
set(layer_presets base presets)
set(layer_visual base visual)
set(layer_ui base engine playlist presets search visual ui)
set(layer_app base tags engine ui app)
# The window's code: no sound header may reach it even through the
# headers it includes, and nothing of Qt may reach the sound library.
set(window_folders ui visual search app)

file(GLOB_RECURSE layer_files RELATIVE ${layer_src} ${layer_src}/*.cpp ${layer_src}/*.h)
list(SORT layer_files)

# The layer a file follows: its folder, or the nearest above it with rules.
function(layer_of file out)
  get_filename_component(folder ${file} DIRECTORY)
  while(NOT DEFINED layer_${folder} AND folder MATCHES "/")
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(may_include layer header out)
  get_filename_component(folder ${header} DIRECTORY)
  foreach(allowed ${layer} ${layer_${layer}})
    if(allowed STREQUAL folder OR allowed STREQUAL header)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(allowed MATCHES "^(.*)/\\*$")
      string(FIND "${header}" "${CMAKE_MATCH_1}/" at)
      if(at EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(layer_faults "")
foreach(file ${layer_files})
  layer_of(${file} layer)
  get_filename_component(folder ${file} DIRECTORY)
  string(FIND "${layer}/" "engine/sound/" at)
  if(at EQUAL 0 OR layer STREQUAL "tags")
    set(in_sound TRUE)
  else()
    set(in_sound FALSE)
  endif()
  file(STRINGS ${layer_src}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(found "")
  foreach(line ${lines})
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      # Named from src/, else beside the file; anything else is not ours.
      if(EXISTS ${layer_src}/${name})
        set(header ${name})
      elseif(EXISTS ${layer_src}/${folder}/${name})
        get_filename_component(header ${layer_src}/${folder}/${name} ABSOLUTE)
        file(RELATIVE_PATH header ${layer_src} ${header})
      else()
        continue()
      endif()
      list(APPEND found ${header})
      if(DEFINED layer_${layer})
        may_include(${layer} ${header} allowed)
        if(NOT allowed)
          list(APPEND layer_faults "${file} includes ${header}, which ${layer}/ may not")
        endif()
      endif()
    elseif(in_sound AND line MATCHES "include[ \t]*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>")
      list(APPEND layer_faults "${file} includes <${CMAKE_MATCH_1}>: the sound library and tags know nothing of Qt")
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${file}" key)
  set(includes_${key} ${found})
endforeach()

# What each file of the window's code reaches through our own headers.
foreach(file ${layer_files})
  layer_of(${file} layer)
  if(NOT layer IN_LIST window_folders)
    continue()
  endif()
  set(queue ${file})
  set(seen ${file})
  string(MAKE_C_IDENTIFIER "${file}" key)
  set(via_${key} "")
  while(queue)
    list(POP_FRONT queue current)
    string(MAKE_C_IDENTIFIER "${current}" current_key)
    foreach(header ${includes_${current_key}})
      if(header IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${header})
      string(MAKE_C_IDENTIFIER "${header}" header_key)
      set(via_${header_key} ${via_${current_key}})
      if(NOT current STREQUAL file)
        list(APPEND via_${header_key} ${current})
      endif()
      if(header MATCHES "^engine/sound/")
        if(via_${header_key})
          string(REPLACE ";" ", " chain "${via_${header_key}}")
          list(APPEND layer_faults "${file} reaches ${header} through ${chain}: the window's code must not")
        endif()
        # Included directly, the rule above has named it already.
      else()
        list(APPEND queue ${header})
      endif()
    endforeach()
  endwhile()
endforeach()

if(layer_faults)
  list(LENGTH layer_faults count)
  string(REPLACE ";" "\n  " text "${layer_faults}")
  message(FATAL_ERROR "${count} include(s) break the layers of ${layer_src}:\n  ${text}\n")
endif()
