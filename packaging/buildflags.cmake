# Debian's hardening flags for every target, as a Debian package build would set them.
# dpkg-buildflags (dpkg-dev, which build-essential brings) names them for the machine that builds:
# on Debian 12 with every hardening feature, -fstack-protector-strong, -D_FORTIFY_SOURCE=2 and
# -Wl,-z,relro -Wl,-z,now. -fcf-protection, which Debian 12's dpkg does not name yet, is added
# where the compiler knows it. The sanitizer build goes without them: its run-time replaces the
# fortified functions and checks the stack itself.
if(KLEINTEXT_SANITIZE)
    return()
endif()
find_program(KLEINTEXT_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KLEINTEXT_DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found: built without Debian's hardening flags")
    return()
endif()

function(kleintext_buildflags variable result)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${KLEINTEXT_DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The file-prefix map makes the recorded source paths relative, which only a reproducible
    # package needs; a developer's debugger and the tests' messages want them whole. -g and -O2
    # are the build type's to choose.
    list(FILTER flags EXCLUDE REGEX "^-ffile-prefix-map=|^-g$|^-O[0-9s]?$")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

kleintext_buildflags(CPPFLAGS kleintext_cppflags)
kleintext_buildflags(CXXFLAGS kleintext_cxxflags)
kleintext_buildflags(LDFLAGS kleintext_ldflags)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection KLEINTEXT_HAS_CF_PROTECTION)
if(KLEINTEXT_HAS_CF_PROTECTION AND NOT "-fcf-protection" IN_LIST kleintext_cxxflags)
    list(APPEND kleintext_cxxflags -fcf-protection)
endif()
# _FORTIFY_SOURCE needs the optimiser; an unoptimised Debug build would only warn about it.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${kleintext_cppflags}>" ${kleintext_cxxflags})
add_link_options(${kleintext_ldflags})
message(STATUS "Debian build flags: ${kleintext_cppflags} ${kleintext_cxxflags} ${kleintext_ldflags}")
