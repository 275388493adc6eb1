# Release builds carry Debian's hardening flags as dpkg-buildflags gives them
# (fortified libc calls, stack protector, read-only relocations bound at start);
# the optimisation, debug and path-map flags stay the build type's own.
option(QUORIX_HARDENING "Build Release with Debian's hardening flags" ON)

if(QUORIX_HARDENING AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUORIX_SANITIZE
   AND NOT QUORIX_TSAN AND NOT QUORIX_FUZZ)
  find_program(QUORIX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(QUORIX_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${QUORIX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
      set(hardening_${kind} ${flags})
    endforeach()
  else()
    # What dpkg-buildflags gives on Debian 12, for a machine without dpkg-dev.
    set(hardening_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  add_compile_options(${hardening_CPPFLAGS} ${hardening_CXXFLAGS})
  add_link_options(${hardening_LDFLAGS})
  list(JOIN hardening_CPPFLAGS " " shown)
  foreach(kind CXXFLAGS LDFLAGS)
    list(JOIN hardening_${kind} " " more)
    string(APPEND shown " " "${more}")
  endforeach()
  message(STATUS "Hardening: ${shown}")
endif()
