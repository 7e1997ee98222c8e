# pcv_library(NAME [DEPS ...])
#
# One library per folder.  Sources are every *.cpp below the folder except
# tests (*_test.cpp) and benchmarks (*_bench.cpp); the tests of each
# sub-folder form one GoogleTest binary named NAME_<subfolder>_tests, so that
# ctest can run a single case.  Adding a file needs no edit here: the globs
# are re-checked at build time.
#
# DEPS are outside libraries (Boost, libpng...).  The project's own libraries
# are not linked to each other: modules register themselves from static
# constructors, so every executable links all of them whole, once, in
# pcv_finalize().
function(pcv_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(benches)
    list(REMOVE_ITEM srcs ${benches})
  endif()
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY PCV_LIBS ${NAME})
  endif()

  if(PCV_TESTS AND tests)
    set(groups "")
    foreach(t ${tests})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${t})
      string(REGEX MATCH "^[^/]+/" top "${rel}")
      if(top)
        string(REGEX REPLACE "/$" "" top "${top}")
      else()
        set(top "core")
      endif()
      list(APPEND groups ${top})
      list(APPEND tests_${top} ${t})
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(g ${groups})
      set(bin ${NAME}_${g}_tests)
      add_executable(${bin} ${tests_${g}})
      target_include_directories(${bin} PRIVATE ${PROJECT_SOURCE_DIR})
      target_link_libraries(${bin} PRIVATE pcv_testsupport GTest::gtest GTest::gtest_main)
      # Where the sources are, for tests that read files kept beside them.
      target_compile_definitions(${bin} PRIVATE PCV_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
      set_property(GLOBAL APPEND PROPERTY PCV_BINS ${bin})
      gtest_discover_tests(${bin} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "PCV_DIST_DIR=${PCV_DIST_DIR};PCV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endforeach()
  endif()
  if(PCV_BENCH AND benches)
    foreach(b ${benches})
      get_filename_component(bn ${b} NAME_WE)
      string(REGEX REPLACE "_bench$" "" bn "${bn}")
      add_executable(bench_${bn} ${b})
      target_include_directories(bench_${bn} PRIVATE ${PROJECT_SOURCE_DIR})
      target_link_libraries(bench_${bn} PRIVATE benchmark::benchmark)
      set_property(GLOBAL APPEND PROPERTY PCV_BINS bench_${bn})
    endforeach()
  endif()
endfunction()

# Links every executable of the project with all of its libraries, whole.
function(pcv_finalize)
  get_property(libs GLOBAL PROPERTY PCV_LIBS)
  get_property(bins GLOBAL PROPERTY PCV_BINS)
  list(JOIN libs "," joined)
  foreach(bin ${bins})
    target_link_libraries(${bin} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${joined}>")
  endforeach()
endfunction()

# pcv_module_file(FILENAME MODULE) writes the stub file for one program or DLL
# into the distribution folder: the PC loads a module only from such a file.
function(pcv_module_file FILENAME MODULE)
  file(WRITE ${PCV_DIST_DIR}/${FILENAME} "PCVOSTA-MODULE ${MODULE}\n")
endfunction()
