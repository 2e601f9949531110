# Compiler and linker flags shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Each library keeps its own copy of the engine state: only entry points are exported.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Results must be bit-stable: no contraction into fused multiply-adds.
add_compile_options(-ffp-contract=off -fno-fast-math)

set(VYX_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports these inside the standard library's string and algorithm code at -O2,
  # where nothing overlaps or overflows.
  list(APPEND VYX_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

option(VYX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviourSanitizer" OFF)
if(VYX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

option(VYX_TSAN "Build with ThreadSanitizer (the tsan preset)" OFF)
if(VYX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Shared objects resolve their own symbols first, as a DLL would.
set(VYX_SHARED_LINK_OPTIONS -Wl,-Bsymbolic -Wl,--no-undefined)

# The fuzz preset: every module instrumented for coverage; only the fuzz targets link libFuzzer.
if(VYX_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
