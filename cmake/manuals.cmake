# Manual pages from docs/man/*.scd (scdoc), compressed as Debian keeps them, and
# quorix-cli's completions where bash, zsh and fish look for them.
option(QUORIX_MANUALS "Build and install the manual pages (needs scdoc)" ON)

if(QUORIX_MANUALS)
  find_program(QUORIX_SCDOC scdoc REQUIRED)
  find_program(QUORIX_MAN_GZIP gzip REQUIRED)
  # The pages carry the change log's date, not the build's, so every build makes the same bytes.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- [^>]*>  " "" release_date "${trailer}")
  execute_process(COMMAND date -d "${release_date}" +%s OUTPUT_VARIABLE release_epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
  if(NOT date_status EQUAL 0)
    message(FATAL_ERROR "packaging/changelog: no date in its first trailer line: ${trailer}")
  endif()

  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
  set(outputs)
  foreach(page ${pages})
    get_filename_component(name ${page} NAME_WLE)
    string(REGEX MATCH "[0-9]$" section ${name})
    set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch} sh -c
              "\"$0\" < \"$1\" > \"$2\"" ${QUORIX_SCDOC} ${page} ${CMAKE_BINARY_DIR}/man/${name}
      COMMAND ${QUORIX_MAN_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${name}
      DEPENDS ${page} VERBATIM)
    list(APPEND outputs ${gz})
    install(FILES ${gz} DESTINATION ${QUORIX_SHARE_DIR}/man/man${section})
  endforeach()
  add_custom_target(quorix_manuals ALL DEPENDS ${outputs})
endif()

if(TARGET quorix-cli)
  set(completions ${PROJECT_SOURCE_DIR}/packaging/completions)
  install(FILES ${completions}/quorix-cli.bash DESTINATION
          ${QUORIX_SHARE_DIR}/bash-completion/completions RENAME quorix-cli)
  install(FILES ${completions}/_quorix-cli DESTINATION ${QUORIX_SHARE_DIR}/zsh/vendor-completions)
  install(FILES ${completions}/quorix-cli.fish DESTINATION
          ${QUORIX_SHARE_DIR}/fish/vendor_completions.d)
endif()
