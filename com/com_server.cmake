# add_com_server_files(<name> <target>): the generated files of an in-process COM server whose
# folder holds <name>.idl, <name>.rc, resource.h and toolbox_bitmap.txt. Into the folder's gen/
# it writes the type library <name>.tlb, the interface header <folder>/<name>_h.h (<folder> as
# below the project root), the identifiers <name>_i.c, toolbox.bmp and the resource object
# <name>_rc.obj; <target> is their one owner, so parallel builds never run a generator twice.
function(add_com_server_files name target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/gen)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${src})
  add_custom_command(
    OUTPUT ${gen}/${name}.tlb ${gen}/${folder}/${name}_h.h ${gen}/${name}_i.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/${folder}
    COMMAND i686-w64-mingw32-widl -I/usr/include/wine/wine/windows
            -L/usr/lib/i386-linux-gnu/wine/i386-windows -t -T ${gen}/${name}.tlb
            -h -H ${gen}/${folder}/${name}_h.h -u -U ${gen}/${name}_i.c ${src}/${name}.idl
    DEPENDS ${src}/${name}.idl
    COMMENT "Type library of ${name}")
  set(writer ${PROJECT_SOURCE_DIR}/com/make_toolbox_bitmap.py)
  add_custom_command(
    OUTPUT ${gen}/toolbox.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${Python3_EXECUTABLE} ${writer} ${src}/toolbox_bitmap.txt ${gen}/toolbox.bmp
    DEPENDS ${writer} ${src}/toolbox_bitmap.txt
    COMMENT "Toolbox bitmap of ${name}")
  add_custom_command(
    OUTPUT ${gen}/${name}_rc.obj
    COMMAND ${CMAKE_RC_COMPILER} -I${PROJECT_SOURCE_DIR} -I${gen} -O coff
            -i ${src}/${name}.rc -o ${gen}/${name}_rc.obj
    WORKING_DIRECTORY ${gen}
    DEPENDS ${src}/${name}.rc ${src}/resource.h ${gen}/${name}.tlb ${gen}/toolbox.bmp
    COMMENT "Resources of ${name}")
  add_custom_target(${target} DEPENDS ${gen}/${name}.tlb ${gen}/toolbox.bmp ${gen}/${name}_rc.obj)
endfunction()
