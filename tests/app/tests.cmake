glimora_add_test(NAME tst_gmcpupool SOURCES tst_gmcpupool.cpp)

# process-wide services
glimora_add_test(NAME tst_gmfilelogger SOURCES tst_gmfilelogger.cpp ../support/IsolatedEnvironment.cpp)
glimora_add_test(NAME tst_crashreporting SOURCES tst_crashreporting.cpp ../support/IsolatedEnvironment.cpp)
glimora_add_test(NAME tst_gmsingleinstanceguard SOURCES tst_gmsingleinstanceguard.cpp ../support/IsolatedEnvironment.cpp)
glimora_add_test(NAME tst_gmplatform SOURCES tst_gmplatform.cpp)
glimora_add_test(NAME tst_gmfileutilities SOURCES tst_gmfileutilities.cpp)
glimora_add_test(NAME tst_qqmlvariantlistmodel SOURCES tst_qqmlvariantlistmodel.cpp)
glimora_add_test(NAME tst_resourcerecords SOURCES tst_resourcerecords.cpp)
glimora_add_test(NAME tst_qmixpanel SOURCES tst_qmixpanel.cpp)
glimora_add_test(NAME tst_fbbridge SOURCES cloud/tst_fbbridge.cpp)
glimora_add_test(NAME tst_fbpermissionretry SOURCES cloud/tst_fbpermissionretry.cpp)
glimora_add_test(NAME tst_gmcallable SOURCES cloud/tst_gmcallable.cpp)
