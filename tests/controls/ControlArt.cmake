# control_art(<target>): draws the control tests' pictures at build time
# (make_control_art) and embeds them in the test program by resource id.
function(control_art target)
  if(NOT TARGET make_control_art)
    add_executable(make_control_art ${CMAKE_SOURCE_DIR}/tests/controls/make_control_art.cpp)
    target_link_libraries(make_control_art PRIVATE gui_platform)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/control_art)
  set(names page knob_strip knob_handle button_strip bar_cell radio_grid radio_strip slider_handle drawbar_handle
            keys_left keys_right)
  set(ids 300 301 302 303 304 305 306 307 308 309 310)
  set(files)
  set(pairs)
  foreach(name id IN ZIP_LISTS names ids)
    list(APPEND files ${dir}/${name}.png)
    list(APPEND pairs ${id}=${dir}/${name}.png)
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND make_control_art ${dir}
    DEPENDS make_control_art)
  dravo_png_resources(${target} ${target}_control_art ${pairs})
endfunction()
