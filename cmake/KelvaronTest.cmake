# kelvaron_add_test(<name> SOURCES <files...> LIBS <targets...> [WIDGET] [BOARD] [TIMEOUT <s>])
#
# Every test runs in its own working directory, so the files the tool keeps
# under config/kelvaron never leak from one test into another.
# WIDGET: runs headless (QT_QPA_PLATFORM=offscreen).
# BOARD:  runs inside the sandboxed test board (tests/board/testboard.sh),
#         serially, labelled "board"; exit status 77 means "skipped".
function(kelvaron_add_test name)
    cmake_parse_arguments(T "WIDGET;BOARD" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        KELVARON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KELVARON_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

    set(workdir "${CMAKE_CURRENT_BINARY_DIR}/${name}.wd")
    file(MAKE_DIRECTORY "${workdir}")
    if(T_BOARD)
        add_test(NAME ${name}
                 COMMAND "${PROJECT_SOURCE_DIR}/tests/board/testboard.sh" $<TARGET_FILE:${name}>
                 WORKING_DIRECTORY "${workdir}")
        set_tests_properties(${name} PROPERTIES LABELS board RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
    else()
        add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${workdir}")
    endif()

    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(env "")
    if(T_WIDGET)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
