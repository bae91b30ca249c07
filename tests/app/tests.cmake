glimora_add_test(NAME tst_gmcpupool SOURCES tst_gmcpupool.cpp)
glimora_add_test(NAME tst_gmtimescale SOURCES tst_gmtimescale.cpp)

# process-wide services
glimora_add_test(NAME tst_gmsecretmessageguard SOURCES tst_gmsecretmessageguard.cpp)
glimora_add_test(NAME tst_gmfilelogger SOURCES tst_gmfilelogger.cpp)
glimora_add_test(NAME tst_crashreporting SOURCES tst_crashreporting.cpp)
glimora_add_test(NAME tst_gmsingleinstanceguard SOURCES tst_gmsingleinstanceguard.cpp)
glimora_add_test(NAME tst_gmlegacyinstallcleanup SOURCES tst_gmlegacyinstallcleanup.cpp)
glimora_add_test(NAME tst_gmplatform SOURCES tst_gmplatform.cpp)
glimora_add_test(NAME tst_gmsettingsmigration SOURCES tst_gmsettingsmigration.cpp)
glimora_add_test(NAME tst_gmanalyticstoken SOURCES tst_gmanalyticstoken.cpp)
glimora_add_test(NAME tst_gmfileutilities SOURCES tst_gmfileutilities.cpp)
glimora_add_test(NAME tst_qqmlvariantlistmodel SOURCES tst_qqmlvariantlistmodel.cpp)
glimora_add_test(NAME tst_resourcerecords SOURCES tst_resourcerecords.cpp)
glimora_add_test(NAME tst_qmixpanel SOURCES tst_qmixpanel.cpp)
glimora_add_test(NAME tst_gmextensionmanager SOURCES tst_gmextensionmanager.cpp)
# The addresses' source is built again here with built-in addresses of the test's own, so that the
# test sees a setting override one; this copy stands in for the library's.
glimora_add_test(NAME tst_gmserviceaddress SOURCES tst_gmserviceaddress.cpp
    "${PROJECT_SOURCE_DIR}/app/GMServiceAddress.cpp")
set_source_files_properties("${PROJECT_SOURCE_DIR}/app/GMServiceAddress.cpp" TARGET_DIRECTORY tst_gmserviceaddress
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_DEFINITIONS
    "GLIMORA_CONTENT_DELIVERY_ADDRESS=\"https://cdn.build.test/base/\";GLIMORA_ANALYTICS_ADDRESS=\"https://api.build.test\"")
glimora_add_test(NAME tst_qmixpanelsending SOURCES tst_qmixpanelsending.cpp)
glimora_add_test(NAME tst_fbbridge SOURCES cloud/tst_fbbridge.cpp)
glimora_add_test(NAME tst_fbpermissionretry SOURCES cloud/tst_fbpermissionretry.cpp)
glimora_add_test(NAME tst_gmcallable SOURCES cloud/tst_gmcallable.cpp)
glimora_add_test(NAME tst_gmclienttoken SOURCES cloud/tst_gmclienttoken.cpp)
glimora_add_test(NAME tst_firebasevariant SOURCES cloud/tst_firebasevariant.cpp)
glimora_add_test(NAME tst_syncoutbox SOURCES cloud/tst_syncoutbox.cpp ../support/FileSizeLimit.h)
glimora_add_test(NAME tst_firebasestoragetransfermanager SOURCES cloud/tst_firebasestoragetransfermanager.cpp)
glimora_add_test(NAME tst_firebasestorageimageprovider SOURCES cloud/tst_firebasestorageimageprovider.cpp)
glimora_add_test(NAME tst_firebasecasedataprovider SOURCES cloud/tst_firebasecasedataprovider.cpp)
glimora_add_test(NAME tst_firebasecasedataproviderwrites SOURCES cloud/tst_firebasecasedataproviderwrites.cpp)
glimora_add_test(NAME tst_caseassetsynchronizer SOURCES cloud/tst_caseassetsynchronizer.cpp)
glimora_add_test(NAME tst_firebasecasegallery SOURCES cloud/tst_firebasecasegallery.cpp)
glimora_add_test(NAME tst_twodevicesync SOURCES cloud/tst_twodevicesync.cpp)
glimora_add_test(NAME tst_withtimeout SOURCES cloud/tst_withtimeout.cpp)
glimora_add_test(NAME tst_gmlocalcaseuploader SOURCES cloud/tst_gmlocalcaseuploader.cpp)

# the process: its start-up and teardown as a child under the X server, the QML registrations, the
# interface's compiled-in style and icon font
# Each check starts the whole program in a child process, which a loaded machine makes slow.
glimora_add_test(NAME tst_processstartup GL TIMEOUT 900 SOURCES tst_processstartup.cpp)
glimora_add_test(NAME tst_qmlregistrations SOURCES tst_qmlregistrations.cpp)
glimora_add_test(NAME tst_uiresources SOURCES tst_uiresources.cpp)

# updates
glimora_add_test(NAME tst_gmautoupdatervelopack SOURCES tst_gmautoupdatervelopack.cpp)
glimora_add_test(NAME tst_gmupdatescontroller SOURCES tst_gmupdatescontroller.cpp)

# QML utility objects
glimora_add_test(NAME tst_gmeventfilter SOURCES tst_gmeventfilter.cpp)
glimora_add_test(NAME tst_qqmlsvgiconhelper SOURCES tst_qqmlsvgiconhelper.cpp)
