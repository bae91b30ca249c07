glimora_add_test(NAME tst_gmcpupool SOURCES tst_gmcpupool.cpp)
