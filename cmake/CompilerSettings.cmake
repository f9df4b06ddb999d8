# Bit-exact output across compilers: no fused multiply-add contraction, never fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_compile_options(-O2)
endif()

if(CORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "CORVANE_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++)")
    endif()
    if(NOT CORVANE_SANITIZE STREQUAL "")
        message(FATAL_ERROR "CORVANE_BUILD_FUZZERS brings its own sanitizers; leave CORVANE_SANITIZE empty")
    endif()
    # Coverage feedback everywhere, so the fuzzers also steer through the framework's decoders.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CORVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT CORVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown CORVANE_SANITIZE value '${CORVANE_SANITIZE}'")
endif()

# Warnings for our own code only; JUCE's sources are compiled without them. The set is stated
# once here; CI builds with CORVANE_WARNINGS_AS_ERRORS=ON.
set(CORVANE_OWN_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(CORVANE_WARNINGS_AS_ERRORS)
    list(APPEND CORVANE_OWN_WARNING_FLAGS -Werror)
endif()

function(corvane_own_target_warnings target)
    target_compile_options(${target} PRIVATE ${CORVANE_OWN_WARNING_FLAGS})
endfunction()
