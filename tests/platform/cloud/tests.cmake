glimora_add_test(NAME tst_cloudfuture SOURCES tst_cloudfuture.cpp)
glimora_add_test(NAME tst_cloudapp SOURCES tst_cloudapp.cpp)
glimora_add_test(NAME tst_cloudauth SOURCES tst_cloudauth.cpp)
glimora_add_test(NAME tst_clouddocuments SOURCES tst_clouddocuments.cpp CloudFixture.h)
glimora_add_test(NAME tst_cloudcontrol SOURCES tst_cloudcontrol.cpp CloudFixture.h)

# The writer that the crash test kills at random moments.
add_executable(cloud_killchild "${CMAKE_CURRENT_LIST_DIR}/cloud_killchild.cpp")
target_link_libraries(cloud_killchild PRIVATE glimora_cloud)
glimora_set_warnings(cloud_killchild)
glimora_add_test(NAME tst_cloudcrash SOURCES tst_cloudcrash.cpp TIMEOUT 120)
target_compile_definitions(tst_cloudcrash PRIVATE CLOUD_KILLCHILD="$<TARGET_FILE:cloud_killchild>")
add_dependencies(tst_cloudcrash cloud_killchild)
