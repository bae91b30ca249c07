glimora_add_test(NAME tst_gmcpupool SOURCES tst_gmcpupool.cpp)
glimora_add_test(NAME tst_fbbridge SOURCES cloud/tst_fbbridge.cpp)
glimora_add_test(NAME tst_fbpermissionretry SOURCES cloud/tst_fbpermissionretry.cpp)
