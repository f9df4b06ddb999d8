# Framework defects that sit on our path are mended by small patch files, applied at configure
# time to a copy of the affected module in the build tree; the system's JUCE is never touched.
#
#   patches/juce/<module>/<NNNN-name>.patch   paths relative to the module's root, applied in name
#                                              order with `patch -p1` inside the copy
#
# A module with a folder under patches/juce/ is compiled from its patched copy by every target
# (our JUCE libraries, the plug-in's client wrappers, the hosting build): the copy's parent folder
# is put ahead of the system's module folder on every JUCE module's include path, and the module's
# own sources point into the copy. Every other module comes unchanged from the system.
#
# Call after find_package(JUCE), before any target links a JUCE module.
function(corvane_patch_juce_modules)
    set(patch_root "${CMAKE_SOURCE_DIR}/patches/juce")
    set(copy_root "${CMAKE_BINARY_DIR}/juce-patched-modules")

    file(GLOB patched_modules LIST_DIRECTORIES TRUE RELATIVE "${patch_root}" CONFIGURE_DEPENDS "${patch_root}/*")
    list(FILTER patched_modules EXCLUDE REGEX "^\\.")
    list(SORT patched_modules)

    if(NOT patched_modules)
        return()
    endif()

    find_program(CORVANE_PATCH_PROGRAM patch REQUIRED)

    # The framework's module targets, whose recorded paths are rewritten below.
    set(module_targets "")
    get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND module_targets ${target})
        endif()
    endforeach()

    foreach(module IN LISTS patched_modules)
        set(source "${JUCE_MODULES_DIR}/${module}")
        set(copy "${copy_root}/${module}")

        if(NOT IS_DIRECTORY "${patch_root}/${module}")
            continue()
        endif()

        if(NOT TARGET ${module} OR NOT IS_DIRECTORY "${source}")
            message(FATAL_ERROR "patches/juce/${module}: no JUCE module of that name in ${JUCE_MODULES_DIR}")
        endif()

        file(GLOB patches CONFIGURE_DEPENDS "${patch_root}/${module}/*.patch")
        list(SORT patches)
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

        # The copy is made again whenever the patches or the framework's version change.
        set(fingerprint "${JUCE_VERSION} ${source}")
        foreach(p IN LISTS patches)
            file(SHA256 "${p}" hash)
            get_filename_component(name "${p}" NAME)
            string(APPEND fingerprint " ${name}:${hash}")
        endforeach()

        set(stamp "${copy_root}/${module}.stamp")
        set(previous "")
        if(EXISTS "${stamp}" AND IS_DIRECTORY "${copy}")
            file(READ "${stamp}" previous)
        endif()

        if(NOT previous STREQUAL fingerprint)
            file(REMOVE "${stamp}")
            file(REMOVE_RECURSE "${copy}")
            file(COPY "${source}" DESTINATION "${copy_root}")

            foreach(p IN LISTS patches)
                execute_process(
                    COMMAND "${CORVANE_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch -i "${p}"
                    WORKING_DIRECTORY "${copy}"
                    RESULT_VARIABLE result
                    OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)

                if(NOT result EQUAL 0)
                    file(REMOVE_RECURSE "${copy}")
                    message(FATAL_ERROR "Patch ${p} does not apply to ${source}:\n${output}")
                endif()
            endforeach()

            file(WRITE "${stamp}" "${fingerprint}")
            message(STATUS "JUCE module ${module}: patched copy in ${copy}")
        endif()

        # Everything the framework's module support recorded under the system path of this module
        # (its sources, the plug-in wrappers' sources, the SDK include folders) now points into the copy.
        foreach(target IN LISTS module_targets)
            foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
                get_target_property(value ${target} ${property})
                if(value)
                    string(REPLACE "${source}/" "${copy}/" rewritten "${value}")
                    string(REPLACE "${source}>" "${copy}>" rewritten "${rewritten}")
                    list(TRANSFORM rewritten REPLACE "^${source}$" "${copy}")
                    if(NOT rewritten STREQUAL value)
                        set_property(TARGET ${target} PROPERTY ${property} "${rewritten}")
                    endif()
                endif()
            endforeach()
        endforeach()
    endforeach()

    # <module/...> includes find the patched copies first, the system's modules after them.
    foreach(target IN LISTS module_targets)
        get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(includes AND "${JUCE_MODULES_DIR}" IN_LIST includes)
            list(FIND includes "${JUCE_MODULES_DIR}" at)
            list(INSERT includes ${at} "${copy_root}")
            set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${includes}")
        endif()
    endforeach()

    set(CORVANE_PATCHED_JUCE_MODULES "${patched_modules}" PARENT_SCOPE)
endfunction()
