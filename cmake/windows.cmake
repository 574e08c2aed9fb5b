# The 32-bit library, the host stand-in and the Windows tests.

# The library requires a processor with SSE2: its scans of the description document
# and of the build script compare sixteen bytes at a time, the same code the native
# tests, fuzz targets and benchmarks run. Floating-point arithmetic uses SSE2 too, so
# that a number reads the same whatever precision the host left the x87 unit in, and
# the same as on the native builds. A 32-bit Windows host calls with the stack aligned
# to 4 bytes only, so every function that keeps 16-byte values on the stack realigns
# its own frame (-mstackrealign, which mingw's compiler also turns on by itself with
# SSE; tests/exports/stack_alignment_wtest.cpp calls the library that way).
set(TW_TARGET_CPU -msse2 -mfpmath=sse -mstackrealign)
add_compile_options(${TW_TARGET_CPU})
target_compile_options(jsonparser PRIVATE ${TW_TARGET_CPU})

# Everything the library is made of, as objects and the document rules, so that tests
# can link the same code. The document rules are compiled exactly as the objects are.
tidewire_document_rules()
add_library(tidewire_objects OBJECT ${TW_PORTABLE_SOURCES} ${TW_WIN32_SOURCES})
target_include_directories(tidewire_objects PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tidewire_objects PUBLIC document_rules jsonparser)
target_compile_options(tidewire_objects PRIVATE ${TW_WARNINGS})
target_compile_definitions(tidewire_objects PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_definitions(document_rules PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Reproducible library: source paths compiled into it (source locations in its reports)
# are relative to the source tree, so that two builds in different folders give the
# same bytes.
set(TW_RELATIVE_PATHS
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${TW_JSONPARSER_DIR}/=json-parser/)
target_compile_options(tidewire_objects PRIVATE ${TW_RELATIVE_PATHS})
target_compile_options(document_rules PRIVATE ${TW_RELATIVE_PATHS})
target_compile_options(jsonparser PRIVATE ${TW_RELATIVE_PATHS})

# Every function and object in a section of its own, so that the link drops what the
# library never reaches (--gc-sections below).
set(TW_SECTIONS -ffunction-sections -fdata-sections)
target_compile_options(tidewire_objects PRIVATE ${TW_SECTIONS})
target_compile_options(document_rules PRIVATE ${TW_SECTIONS})
target_compile_options(jsonparser PRIVATE ${TW_SECTIONS})

# Code is optimised for size, except where the host waits on its speed: the scans of
# the description document and of the build script, the parse, and the text lookups
# the editor makes on every redraw.
target_compile_options(tidewire_objects PRIVATE -Os)
target_compile_options(document_rules PRIVATE -Os)
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/document/strip_comments.cpp
  ${CMAKE_SOURCE_DIR}/src/build_prep/gradle_patch.cpp
  ${CMAKE_SOURCE_DIR}/src/document/parse.cpp
  ${CMAKE_SOURCE_DIR}/src/document/document.cpp
  ${CMAKE_SOURCE_DIR}/src/description/ace_texts.cpp
  ${CMAKE_SOURCE_DIR}/src/text/utf8_for_host.cpp
  PROPERTIES COMPILE_OPTIONS -O2)

# Statically linked runtimes: the library must load in a host that ships no mingw DLLs.
set(TW_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# A build of the library from those objects, its resources and its export table.
function(tidewire_library name)
  add_library(${name} SHARED
    $<TARGET_OBJECTS:tidewire_objects>
    ${CMAKE_SOURCE_DIR}/src/host/cxx_runtime_win32.cpp
    ${CMAKE_SOURCE_DIR}/resources/Tidewire.rc
    ${CMAKE_SOURCE_DIR}/src/Tidewire.def)
  target_link_libraries(${name} PRIVATE document_rules jsonparser)
  # No link time stamp and no debug sections: the library the tests load ships with
  # only its symbol table stripped (scripts/package.py strip, checked byte for byte),
  # and two builds of one commit are identical.
  target_link_options(${name} PRIVATE ${TW_STATIC_RUNTIME} -Wl,--kill-at -Wl,--no-insert-timestamp
    -Wl,--strip-debug -Wl,--gc-sections)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mfx")
endfunction()

tidewire_library(Tidewire)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/Tidewire.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/Tidewire.json")
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/resources")

# For the tests: the same library without its embedded description document.
tidewire_library(TidewireWithoutDocument)
target_compile_definitions(TidewireWithoutDocument PRIVATE TW_WITHOUT_DOCUMENT)

# Beside the document rules, the checker takes three pieces of the library as they
# are: the menu walk (menus.cpp), with which it places each menu warning; the build
# script's patch rules (gradle_patch.cpp: the file, the markers and the insertions)
# and the rule of where a script may be replaced (script_place_win32.cpp), with which
# its Android pre-flight shows what the next build will change and what it leaves out.
add_library(checker_rules STATIC
  ${CMAKE_SOURCE_DIR}/src/description/menus.cpp
  ${CMAKE_SOURCE_DIR}/src/build_prep/gradle_patch.cpp
  ${CMAKE_SOURCE_DIR}/src/build_prep/script_place_win32.cpp)
target_include_directories(checker_rules PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(checker_rules PUBLIC document_rules)
target_compile_options(checker_rules PRIVATE ${TW_WARNINGS})
target_compile_definitions(checker_rules PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# The host stand-in: a library of host services shared by the programs and the tests
# (message capture, library loading, the services block, edit data, files, the
# document checker), every file of standin/lib/ but the fault injection.
file(GLOB TW_STANDIN_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/lib/*.cpp)
set(TW_STANDIN_FAULT_SOURCES ${CMAKE_SOURCE_DIR}/standin/lib/faults.cpp)
list(REMOVE_ITEM TW_STANDIN_LIB_SOURCES ${TW_STANDIN_FAULT_SOURCES})
add_library(standin STATIC ${TW_STANDIN_LIB_SOURCES})
target_include_directories(standin PUBLIC ${CMAKE_SOURCE_DIR}/standin/lib ${CMAKE_SOURCE_DIR}/src)
target_compile_options(standin PRIVATE ${TW_WARNINGS})
target_compile_definitions(standin PUBLIC UNICODE _UNICODE NOMINMAX)
# The stand-in's document checker reads documents through the library's own rules.
target_link_libraries(standin PUBLIC checker_rules document_rules ole32 windowscodecs gdi32 user32 version)

# The fault injection and heap hooks (standin/lib/faults.cpp): objects, so that a
# program that links them hooks every library it loads whether or not it calls them.
# The tests, the stand-in program and the checks of bench/ link them; the shipped
# checker does not.
add_library(standin_faults OBJECT ${TW_STANDIN_FAULT_SOURCES})
target_link_libraries(standin_faults PUBLIC standin)
target_compile_options(standin_faults PRIVATE ${TW_WARNINGS})

file(GLOB TW_STANDIN_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/*.cpp
     ${CMAKE_SOURCE_DIR}/standin/commands/*.cpp ${CMAKE_SOURCE_DIR}/standin/reports/*.cpp
     ${CMAKE_SOURCE_DIR}/standin/common/*.cpp)
# Its standard streams go through the checker's relays (standin/tool/console.cpp).
add_executable(tidewire-host ${TW_STANDIN_APP_SOURCES} ${CMAKE_SOURCE_DIR}/standin/tool/console.cpp)
target_include_directories(tidewire-host PRIVATE ${CMAKE_SOURCE_DIR}/standin ${CMAKE_SOURCE_DIR}/standin/common)
target_link_libraries(tidewire-host PRIVATE standin standin_faults)
target_link_options(tidewire-host PRIVATE ${TW_STATIC_RUNTIME} -municode)
target_compile_options(tidewire-host PRIVATE ${TW_WARNINGS})
add_dependencies(tidewire-host Tidewire)

# The release package's document checker (Tools\Tidewire\tidewire-check.exe): the
# stand-in's check, check-android and show commands, without the surface library, which
# carries a name of the host's own, and without the build commands, which change files
# (check-android only reads the build script). It ships, so
# it is built like the library: no link time stamp, the same bytes from every build.
# Its commands are named one by one, so that a command added to the stand-in later does
# not ship in it unseen.
set(TW_CHECKER_SOURCES)
foreach(name main commands/check_command commands/check_android_command reports/report_general
             reports/report_aces reports/report_properties reports/report_runtime common/line_diff
             common/json_writer common/host_language)
  list(APPEND TW_CHECKER_SOURCES ${CMAKE_SOURCE_DIR}/standin/${name}.cpp)
endforeach()
file(GLOB TW_CHECKER_OWN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/tool/*.cpp)
add_executable(tidewire-check ${TW_CHECKER_SOURCES} ${TW_CHECKER_OWN_SOURCES})
target_include_directories(tidewire-check PRIVATE ${CMAKE_SOURCE_DIR}/standin ${CMAKE_SOURCE_DIR}/standin/common)
target_link_libraries(tidewire-check PRIVATE standin)
target_link_options(tidewire-check PRIVATE ${TW_STATIC_RUNTIME} -municode -Wl,--no-insert-timestamp)
target_compile_options(tidewire-check PRIVATE ${TW_WARNINGS})
add_dependencies(tidewire-check Tidewire)

# GoogleTest from Debian's sources, built with the same cross compiler.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One test program per subsystem folder: tests/<subsystem>/*_wtest.cpp, run through
# Wine against the freshly built library.
file(GLOB TW_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${TW_TEST_DIRS})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_wtest.cpp)
  if(NOT sources)
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  set(target tw_${name}_wtests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE standin standin_faults tidewire_objects gtest gtest_main)
  target_link_options(${target} PRIVATE ${TW_STATIC_RUNTIME})
  target_compile_options(${target} PRIVATE ${TW_WARNINGS})
  target_compile_definitions(${target} PRIVATE TW_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  add_dependencies(${target} Tidewire TidewireWithoutDocument tidewire-host tidewire-check)
  add_test(NAME ${target} COMMAND ${target})
endforeach()

# The console tests' helper: runs a program in a console of its own and reads the screen
# back (tests/console/).
add_executable(tw-console-probe ${CMAKE_SOURCE_DIR}/tests/console/console_probe_win32.cpp)
target_link_options(tw-console-probe PRIVATE ${TW_STATIC_RUNTIME} -municode)
target_compile_options(tw-console-probe PRIVATE ${TW_WARNINGS})
add_dependencies(tw_console_wtests tw-console-probe)

# The stand-in of the host's surface library (mmfs2.dll, beside the programs), and the
# host's side of it that the host stand-in and the tests share.
file(GLOB TW_SURFACE_DLL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/surface/dll/*.cpp)
add_library(surface_library SHARED ${TW_SURFACE_DLL_SOURCES}
  ${CMAKE_SOURCE_DIR}/standin/surface/dll/surface_library.def)
set_target_properties(surface_library PROPERTIES PREFIX "" OUTPUT_NAME "mmfs2" SUFFIX ".dll")
target_link_libraries(surface_library PRIVATE windowscodecs ole32 gdi32 user32 uuid)
target_link_options(surface_library PRIVATE ${TW_STATIC_RUNTIME} -Wl,--no-insert-timestamp)
target_compile_options(surface_library PRIVATE ${TW_WARNINGS})
target_compile_definitions(surface_library PRIVATE UNICODE _UNICODE NOMINMAX)
# The numbers of the surface interface come from the library's own header (host/surface.h).
target_include_directories(surface_library PRIVATE ${CMAKE_SOURCE_DIR}/src)

file(GLOB TW_SURFACE_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/standin/surface/*.cpp)
add_library(surface_standin STATIC ${TW_SURFACE_HOST_SOURCES})
target_include_directories(surface_standin PUBLIC ${CMAKE_SOURCE_DIR}/standin/surface)
target_link_libraries(surface_standin PUBLIC standin)
target_compile_options(surface_standin PRIVATE ${TW_WARNINGS})
add_dependencies(surface_standin surface_library)
target_link_libraries(tidewire-host PRIVATE surface_standin)
foreach(target tw_description_wtests tw_faults_wtests)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE surface_standin)
  endif()
endforeach()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/resources/Tidewire.rc APPEND PROPERTY
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/icon.png")

# The start-up check (bench/): Tidewire.mfx beside an empty DLL built with the same
# compiler, flags and runtimes, loaded in turns under Wine.
add_library(tidewire-empty SHARED ${CMAKE_SOURCE_DIR}/bench/empty_library_win32.cpp)
set_target_properties(tidewire-empty PROPERTIES PREFIX "")
target_link_options(tidewire-empty PRIVATE ${TW_STATIC_RUNTIME} -Wl,--kill-at -Wl,--no-insert-timestamp
  -Wl,--strip-debug -Wl,--gc-sections)
add_executable(tidewire-startup ${CMAKE_SOURCE_DIR}/bench/startup_check_win32.cpp)
target_link_libraries(tidewire-startup PRIVATE standin standin_faults)
target_link_options(tidewire-startup PRIVATE ${TW_STATIC_RUNTIME})
target_compile_options(tidewire-startup PRIVATE ${TW_WARNINGS})
add_dependencies(tidewire-startup Tidewire tidewire-empty)

# The memory check (bench/): loads the built library under Wine and measures what it
# keeps and whether repeated calls make it grow.
add_executable(tidewire-memcheck ${CMAKE_SOURCE_DIR}/bench/memory_check_win32.cpp
                                 ${CMAKE_SOURCE_DIR}/bench/doc_generator.cpp)
target_include_directories(tidewire-memcheck PRIVATE ${CMAKE_SOURCE_DIR}/bench
                                                   ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(tidewire-memcheck PRIVATE surface_standin standin_faults tidewire_objects psapi)
target_link_options(tidewire-memcheck PRIVATE ${TW_STATIC_RUNTIME})
target_compile_options(tidewire-memcheck PRIVATE ${TW_WARNINGS})
add_dependencies(tidewire-memcheck Tidewire surface_library)
