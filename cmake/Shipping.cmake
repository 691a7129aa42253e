# How the programs are linked when they are built as shipped (the release
# preset): the start of a process pays for what its file holds and asks of
# the dynamic loader, so
#   - the debug information goes to a file of its own for each program
#     (bin/.debug/<program>.debug, where debuggers look for the file the
#     program's debug link names), and the program keeps only what it loads
#     and its symbol table;
#   - the linker drops unreferenced sections, orders the dynamic symbol hash
#     for quick look-ups (-O1), records no library the program does not use
#     (--as-needed), and packs the relative relocations (one word for each run
#     of addresses instead of 24 bytes for each).
option(ARVENEL_SHIPPED_BUILD "Link the programs as shipped (see cmake/Shipping.cmake)" OFF)

if(ARVENEL_SHIPPED_BUILD AND NOT ARVENEL_SANITIZE)
  # A section for each function and object, so that --gc-sections can drop
  # what nothing calls.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(LINKER:--gc-sections LINKER:-O1 LINKER:--as-needed LINKER:-z,pack-relative-relocs)
endif()

# arvenel_ship(<executable target>): the program's debug information into
# .debug/<program>.debug beside it when built as shipped.
function(arvenel_ship target)
  if(NOT ARVENEL_SHIPPED_BUILD OR ARVENEL_SANITIZE)
    return()
  endif()
  set(debug_file $<TARGET_FILE_DIR:${target}>/.debug/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/.debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug --compress-debug-sections=zlib $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# arvenel_ship_startup_order(<executable target> <linker script>): when
# built as shipped, the code the program runs while it starts (the input
# sections scripts/startup-order lists in <linker script>) is linked first
# and together, so that a start maps a few hundred pages of its text instead
# of most of them. The link map that script reads is written beside the
# program's debug file.
function(arvenel_ship_startup_order target script)
  if(NOT ARVENEL_SHIPPED_BUILD OR ARVENEL_SANITIZE)
    return()
  endif()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/.debug VERBATIM)
  target_link_options(${target} PRIVATE
    LINKER:-Map=$<TARGET_FILE_DIR:${target}>/.debug/$<TARGET_FILE_NAME:${target}>.map)
  if(EXISTS ${script})
    target_link_options(${target} PRIVATE LINKER:-T,${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()
