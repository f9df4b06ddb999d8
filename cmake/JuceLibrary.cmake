# JUCE's modules compiled once into one static library that the plug-in, the
# engine, the tests and the benchmarks all link. Debian's JUCE has its bundled
# codecs stripped, so the system libraries are linked here, in one place
# (libmpg123 for the engine's own MP3 reader; the framework's is compiled out).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVANE_CODECS REQUIRED IMPORTED_TARGET
    flac ogg vorbis vorbisfile vorbisenc libmpg123 libpng libjpeg zlib)
pkg_check_modules(CORVANE_FREETYPE REQUIRED IMPORTED_TARGET freetype2)

# corvane_add_juce_library(<target> [HOSTING])
#   HOSTING adds VST3 plug-in hosting (for our headless test host); the plug-in
#   itself is built without it.
function(corvane_add_juce_library target)
    cmake_parse_arguments(ARG "HOSTING" "" "" ${ARGN})

    add_library(${target} STATIC)

    target_link_libraries(${target}
        PRIVATE
            juce::juce_core
            juce::juce_events
            juce::juce_data_structures
            juce::juce_graphics
            juce::juce_gui_basics
            juce::juce_gui_extra
            juce::juce_audio_basics
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_dsp
        PUBLIC
            PkgConfig::CORVANE_CODECS
            PkgConfig::CORVANE_FREETYPE
            juce::juce_recommended_config_flags
)

    set(hosting 0)
    if(ARG_HOSTING)
        set(hosting 1)
    endif()

    target_compile_definitions(${target}
        PUBLIC
            JUCE_USE_MP3AUDIOFORMAT=0
            JUCE_USE_FLAC=1
            JUCE_USE_OGGVORBIS=1
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_PLUGINHOST_VST3=${hosting}
            JUCE_PLUGINHOST_LV2=0
            JUCE_PLUGINHOST_LADSPA=0
        INTERFACE
            $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)

    target_include_directories(${target}
        INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)

    # The framework's FLAC reader shifts negative samples left: formally undefined in C++17,
    # defined in C++20 and by every compiler we use. Its sources are not ours to change, so
    # that one check is off for the framework only; every other check stays.
    if(CORVANE_SANITIZE STREQUAL "address" OR CORVANE_BUILD_FUZZERS)
        target_compile_options(${target} PRIVATE -fno-sanitize=shift-base)
    endif()

    # The framework's unity files are most of a sanitizer tree's build time. At -O1 (the level the
    # sanitizers' own documentation suggests) they compile about a third faster and every access
    # is instrumented all the same; our own code keeps the tree's -O2.
    if(NOT CORVANE_SANITIZE STREQUAL "" OR CORVANE_BUILD_FUZZERS)
        target_compile_options(${target} PRIVATE -O1)
    endif()

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
