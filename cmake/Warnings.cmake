# Warnings as errors for the project's own targets only; third-party headers come in as SYSTEM.
function(kx_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wimplicit-fallthrough -Werror)
  # GCC 12 reports false array-bounds, restrict and stringop errors inside libstdc++'s inlined
  # std::string and std::vector code at -O2 and above; there they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-error=array-bounds -Wno-error=restrict -Wno-error=stringop-overflow>)
  endif()
endfunction()

# A component library: the sources of one folder, globbed so that adding a class needs no
# edit here.
function(kx_component target dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  kx_warnings(${target})
endfunction()
