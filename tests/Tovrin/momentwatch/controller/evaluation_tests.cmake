# Evaluation, refresh, paging and previews of the Moment Watch controller.
tovrin_add_test(NAME tovrin_momentwatchcontroller_evaluation_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/moment_watch_evaluation_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/moment_watch_paging_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/evaluation_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/scripted_watch_operations.h
    LIBS tovrin_momentwatchcontroller tovrin_momentwatchengine tovrin_momentwatchstore tovrin_momentwatch
        tovrin_backups tovrin_library tovrin_tagstore tovrin_tags tovrin_search tovrin_core tovrin_observation
        tovrin_foundation Qt6::Core)
# Pages, a corpus change, a failing evaluation and previews over a real
# transcript index, through tovrin-dev.
tovrin_add_test(NAME tovrin_momentwatchcontroller_refresh_end_to_end_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/moment_watch_refresh_end_to_end_test.cpp
    LIBS tovrin_transcripts tovrin_momentwatch tovrin_database tovrin_vec1 tovrin_foundation SQLite::SQLite3 Qt6::Core)
add_dependencies(tovrin_momentwatchcontroller_refresh_end_to_end_tests tovrin-dev)
