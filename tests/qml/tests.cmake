find_package(Qt6 REQUIRED COMPONENTS QuickTest)

# The QML test cases of the shared controls, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_uicontrols QUICKTEST SOURCES tst_uicontrols.cpp WindowStyle.h
    uicontrols/tst_caliper.qml
    uicontrols/tst_combobox.qml
    uicontrols/tst_documents.qml
    uicontrols/tst_imagebutton.qml
    uicontrols/tst_modaldialog.qml
    uicontrols/tst_numericinput.qml
    uicontrols/tst_popoverwindow.qml
    uicontrols/tst_scrollbar.qml
    uicontrols/tst_shuttleslider.qml
    uicontrols/tst_textfield.qml
    uicontrols/tst_zoombuttons.qml)
target_link_libraries(tst_uicontrols PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_uicontrols PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/uicontrols")

# The controls, the message dialogs and the program's drop-down lists as drawn by OpenGL.
glimora_add_test(NAME tst_uicontrolsscreenshots SOURCES tst_uicontrolsscreenshots.cpp WindowStyle.h ScreenshotView.h
    settingspage/ShellFakes.h screenshots/screenshots.qrc screenshots/ControlsScene.qml GL)

# The design page's logic against a stand-in controller, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_maineditorpage QUICKTEST SOURCES tst_maineditorpage.cpp WindowStyle.h EditorPageTypes.h
    OpenedUrls.h
    editorpages/Documents.qml
    editorpages/StubDesignController.qml
    editorpages/StubObjectProperties.qml
    editorpages/tst_maineditorpage.qml
    editorpages/tst_pageparts.qml
    editorpages/tst_simulationpanel.qml
    editorpages/tst_templatecontrols.qml
    editorpages/tst_sizetile.qml)
target_link_libraries(tst_maineditorpage PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_maineditorpage PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/editorpages")

# The design page's simulation panel, material picker, colour chips and refusal dialog as drawn by OpenGL.
glimora_add_test(NAME tst_simulationpanelscreenshots SOURCES tst_simulationpanelscreenshots.cpp WindowStyle.h ScreenshotView.h
    EditorPageTypes.h screenshots/simulationpanel.qrc screenshots/SimulationPanelScene.qml GL)

# The design page's template browser, shape menu and tooth picker as drawn by OpenGL.
glimora_add_test(NAME tst_templatecontrolsscreenshots SOURCES tst_templatecontrolsscreenshots.cpp WindowStyle.h ScreenshotView.h
    EditorPageTypes.h screenshots/templatecontrols.qrc screenshots/TemplateControlsScene.qml GL)

# The export page's logic against a stand-in controller, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_exportpage QUICKTEST SOURCES tst_exportpage.cpp WindowStyle.h EditorPageTypes.h
    exportpage/StubExportController.qml
    exportpage/tst_exportpage.qml)
target_link_libraries(tst_exportpage PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_exportpage PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/exportpage")

# The retracted-photo page's logic against a stand-in controller, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_retractedphotocalibration QUICKTEST SOURCES tst_retractedphotocalibration.cpp WindowStyle.h
    EditorPageTypes.h
    retractedpage/StubMatchController.qml
    retractedpage/tst_retractedphotocalibration.qml)
target_link_libraries(tst_retractedphotocalibration PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_retractedphotocalibration PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/retractedpage")

# The face setup page's logic against a stand-in controller, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_rotationcalibrationpage QUICKTEST SOURCES tst_rotationcalibrationpage.cpp WindowStyle.h
    EditorPageTypes.h rotationpage/StubRotationController.qml rotationpage/tst_rotationcalibrationpage.qml)
target_link_libraries(tst_rotationcalibrationpage PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_rotationcalibrationpage PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/rotationpage")

# The settings page, the language chooser, the assist overlay and the application dialogs
# against stand-in controllers, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_settingspage QUICKTEST SOURCES tst_settingspage.cpp WindowStyle.h PlatformSingleton.h
    settingspage/ShellFakes.h
    settingspage/StubDocumentController.qml
    settingspage/StubSessionController.qml
    settingspage/StubUpdatesController.qml
    settingspage/tst_autoassistactivity.qml
    settingspage/tst_downloaddialog.qml
    settingspage/tst_languagecombobox.qml
    settingspage/tst_settingspage.qml
    settingspage/tst_stacknavdialog.qml
    settingspage/tst_updatedialogs.qml
    settingspage/tst_versioncomparison.qml)
target_link_libraries(tst_settingspage PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_settingspage PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/settingspage")

# The settings page and the update dialog as drawn by OpenGL.
glimora_add_test(NAME tst_settingsscreenshots SOURCES tst_settingsscreenshots.cpp WindowStyle.h PlatformSingleton.h ScreenshotView.h
    settingspage/ShellFakes.h screenshots/settings.qrc screenshots/SettingsScene.qml GL)

# The login screen, the log-in and sign-up dialogs and the online indicator against a stand-in
# session controller, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_loginpages QUICKTEST SOURCES tst_loginpages.cpp WindowStyle.h PlatformSingleton.h OpenedUrls.h loginpages/LoginPageTypes.h
    loginpages/StubSessionController.qml
    loginpages/tst_logindialog.qml
    loginpages/tst_loginscreen.qml
    loginpages/tst_signupdialog.qml)
target_link_libraries(tst_loginpages PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_loginpages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/loginpages")

# The login screen and its log-in and sign-up dialogs as drawn by OpenGL.
glimora_add_test(NAME tst_loginpagesscreenshots SOURCES tst_loginpagesscreenshots.cpp WindowStyle.h PlatformSingleton.h ScreenshotView.h
    loginpages/LoginPageTypes.h screenshots/loginpages.qrc
    screenshots/LoginPagesScene.qml GL)

# The main window, its page host, drawer and menus against stand-in controllers and pages, run
# offscreen by Qt Quick Test.
glimora_add_test(NAME tst_mainwindow QUICKTEST SOURCES tst_mainwindow.cpp WindowStyle.h PlatformSingleton.h OpenedUrls.h
    loginpages/LoginPageTypes.h
    mainwindow/ShellFakes.h
    casegallery/GalleryPageTypes.h
    mainwindow/StubDocumentController.qml
    mainwindow/StubExtensionManager.qml
    mainwindow/StubPage.qml
    mainwindow/StubPages.qml
    mainwindow/StubSessionController.qml
    mainwindow/StubUpdatesController.qml
    mainwindow/tst_events.qml
    mainwindow/tst_headerbar.qml
    mainwindow/tst_navigation.qml
    mainwindow/tst_rootwindow.qml)
target_link_libraries(tst_mainwindow PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_mainwindow PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/mainwindow")

# The main window's page host with the login page as drawn by OpenGL.
glimora_add_test(NAME tst_mainwindowscreenshots SOURCES tst_mainwindowscreenshots.cpp WindowStyle.h PlatformSingleton.h ScreenshotView.h
    loginpages/LoginPageTypes.h mainwindow/ShellFakes.h
    screenshots/mainwindow.qrc screenshots/MainWindowScene.qml GL)

# The gallery page over a real gallery, with stand-ins for the document controller, the gallery
# page controller and the sample list, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_casegallery QUICKTEST SOURCES tst_casegallery.cpp WindowStyle.h ProgramTranslation.h
    casegallery/GalleryCases.h
    casegallery/GalleryPageTypes.h
    settingspage/ShellFakes.h
    casegallery/StubDocumentController.qml
    casegallery/StubGalleryController.qml
    casegallery/StubSampleCasesModel.qml
    casegallery/tst_casegallery.qml
    casegallery/tst_samplepopover.qml)
target_link_libraries(tst_casegallery PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_casegallery PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/casegallery")

# The gallery page with its cards, the welcome view, the sample popover and the download dialog
# as drawn by OpenGL.
glimora_add_test(NAME tst_casegalleryscreenshots SOURCES tst_casegalleryscreenshots.cpp WindowStyle.h ScreenshotView.h
    casegallery/GalleryCases.h casegallery/GalleryPageTypes.h settingspage/ShellFakes.h
    screenshots/casegallery.qrc screenshots/CaseGalleryScene.qml GL)

# The gallery page on the program's own types: its controller and the sample list without a
# cloud to reach. Drawn by OpenGL, as the program draws it.
glimora_add_test(NAME tst_casegallerytypes SOURCES tst_casegallerytypes.cpp WindowStyle.h ScreenshotView.h
    casegallery/GalleryCases.h settingspage/ShellFakes.h GL)
target_compile_definitions(tst_casegallerytypes PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/casegallery")
# The case information page's logic against a stand-in document controller and real photo
# models, run offscreen by Qt Quick Test.
glimora_add_test(NAME tst_gallerydetailspage QUICKTEST SOURCES tst_gallerydetailspage.cpp WindowStyle.h EditorPageTypes.h
    settingspage/ShellFakes.h
    gallerydetailspage/DetailsPageFakes.h
    gallerydetailspage/StubCase.qml
    gallerydetailspage/StubDocumentController.qml
    gallerydetailspage/tst_gallerydetailspage.qml)
target_link_libraries(tst_gallerydetailspage PRIVATE Qt6::QuickTest)
target_compile_definitions(tst_gallerydetailspage PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/gallerydetailspage")

# The case information page as drawn by OpenGL.
glimora_add_test(NAME tst_gallerydetailspagescreenshots SOURCES tst_gallerydetailspagescreenshots.cpp WindowStyle.h
    ScreenshotView.h EditorPageTypes.h settingspage/ShellFakes.h gallerydetailspage/DetailsPageFakes.h
    screenshots/gallerydetailspage.qrc screenshots/GalleryDetailsScene.qml GL)
