<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>AppearanceControls</name>
    <message>
        <source>More</source>
        <translation>المزيد</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Dashed</source>
        <translation>متقطع</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>منقط</translation>
    </message>
</context>
<context>
    <name>CaliperControls</name>
    <message>
        <source>%1 mm</source>
        <translation>%1 مم</translation>
    </message>
</context>
<context>
    <name>CaseGallery</name>
    <message>
        <source>Downloading sample case and adding it to the gallery...</source>
        <translation>جارٍ تنزيل الحالة النموذجية وإضافتها إلى المعرض...</translation>
    </message>
    <message>
        <source>No Results Found</source>
        <translation>لم يتم العثور على نتائج</translation>
    </message>
    <message>
        <source>Downloading Cloud Case...</source>
        <translation>جارٍ تنزيل الحالة من السحابة...</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>الملفات: %1 من %2</translation>
    </message>
    <message>
        <source>Case download error</source>
        <translation>خطأ في تنزيل الحالة</translation>
    </message>
    <message>
        <source>Case loading error</source>
        <translation>خطأ في تحميل الحالة</translation>
    </message>
    <message>
        <source>Something went wrong during loading, case may be corrupted.</source>
        <translation>حدث خطأ أثناء التحميل، وقد تكون الحالة تالفة.</translation>
    </message>
    <message>
        <source>Case deletion error</source>
        <translation>خطأ في حذف الحالة</translation>
    </message>
</context>
<context>
    <name>CaseGalleryModel</name>
    <message>
        <source>This case has changes that have not reached the cloud yet, and deleting it from this computer alone would lose them. Open the case while connected to the internet so that they are uploaded, then try again, or delete the case everywhere.</source>
        <translation>تحتوي هذه الحالة على تغييرات لم تصل إلى السحابة بعد، وحذفها من هذا الكمبيوتر وحده سيؤدي إلى فقدانها. افتح الحالة وأنت متصل بالإنترنت حتى يتم رفعها، ثم حاول مرة أخرى، أو احذف الحالة من كل مكان.</translation>
    </message>
</context>
<context>
    <name>CasePhotosModel</name>
    <message>
        <source>Natural Viriz</source>
        <translation>Viriz طبيعي</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>مع المبعد</translation>
    </message>
    <message>
        <source>Occlusal Maxillary</source>
        <translation>إطباقي علوي</translation>
    </message>
    <message>
        <source>12 O&apos;Clock</source>
        <translation>وضع الساعة 12</translation>
    </message>
    <message>
        <source>Left Profile</source>
        <comment>side view</comment>
        <translation>الجانب الأيسر</translation>
    </message>
    <message>
        <source>Right Profile</source>
        <comment>side view</comment>
        <translation>الجانب الأيمن</translation>
    </message>
    <message>
        <source>Left Buccal</source>
        <comment>angled side view</comment>
        <translation>الخدّي الأيسر</translation>
    </message>
    <message>
        <source>Right Buccal</source>
        <comment>angled side view</comment>
        <translation>الخدّي الأيمن</translation>
    </message>
    <message>
        <source>User Photo %1</source>
        <translation>صورة المستخدم %1</translation>
    </message>
</context>
<context>
    <name>CountrySelector</name>
    <message>
        <source>select country</source>
        <translation>اختر الدولة</translation>
    </message>
</context>
<context>
    <name>DeleteCaseDialog</name>
    <message>
        <source>Confirm Deletion</source>
        <translation>تأكيد الحذف</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this case?</source>
        <translation>هل أنت متأكد من أنك تريد حذف هذه الحالة؟</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Delete Local</source>
        <translation>حذف محليًا</translation>
    </message>
    <message>
        <source>Delete Case</source>
        <translation>حذف الحالة</translation>
    </message>
    <message>
        <source>Delete Everywhere</source>
        <translation>حذف من كل مكان</translation>
    </message>
</context>
<context>
    <name>DesignToolBar</name>
    <message>
        <source>Select</source>
        <translation>تحديد</translation>
    </message>
    <message>
        <source>Tooth</source>
        <translation>سن</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>شكل</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>قياس</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>معايرة</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>محاكاة</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Download Files</source>
        <translation>تنزيل الملفات</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>Square</source>
        <translation>مربع</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Export Image</source>
        <translation>تصدير الصورة</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>التخطيط</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>مفرد</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>أفقي</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>عمودي</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>النسبة</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>الحجم</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>التنسيق</translation>
    </message>
    <message>
        <source>Variations</source>
        <translation>التنويعات</translation>
    </message>
    <message>
        <source>B&amp;W</source>
        <translation>أبيض وأسود</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>حفظ...</translation>
    </message>
    <message>
        <source>PNG files (*.png)</source>
        <translation>ملفات PNG (*.png)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg)</source>
        <translation>ملفات JPEG (*.jpg)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>المجلد</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>اسم الملف</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>مساحة غير كافية</translation>
    </message>
    <message>
        <source>The selected destination doesn&apos;t have enough free space.  Please remove some files from the target drive and try again.</source>
        <translation>لا تتوفر مساحة كافية في الوجهة المحددة.  يرجى حذف بعض الملفات من القرص الهدف والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Error Writing File</source>
        <translation>خطأ في كتابة الملف</translation>
    </message>
    <message>
        <source>There was an error writing to the selected file/folder.  Please select a different destination and try again.</source>
        <translation>حدث خطأ أثناء الكتابة إلى الملف أو المجلد المحدد.  يرجى اختيار وجهة أخرى والمحاولة مرة أخرى.</translation>
    </message>
</context>
<context>
    <name>GMAppMenus</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;تحرير</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;عرض</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;ملف</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;تراجع</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>إ&amp;عادة</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>ال&amp;حساب</translation>
    </message>
    <message>
        <source>Log &amp;Out</source>
        <translation>تسجيل ال&amp;خروج</translation>
    </message>
    <message>
        <source>Toggle Navigation Menu</source>
        <translation>إظهار قائمة التنقل أو إخفاؤها</translation>
    </message>
    <message>
        <source>Zoom &amp;Fit to View</source>
        <translation>&amp;ملاءمة للعرض</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>ت&amp;كبير</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>ت&amp;صغير</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;مساعدة</translation>
    </message>
    <message>
        <source>Tutorial Videos</source>
        <translation>فيديوهات تعليمية</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>البحث عن ت&amp;حديثات...</translation>
    </message>
    <message>
        <source>Questions? Contact Support</source>
        <translation>أسئلة؟ تواصل مع الدعم</translation>
    </message>
    <message>
        <source>Visit Our Website</source>
        <translation>زر موقعنا</translation>
    </message>
</context>
<context>
    <name>GMApplicationController</name>
    <message>
        <source>Case Not Saved</source>
        <translation>لم تُحفظ الحالة</translation>
    </message>
</context>
<context>
    <name>GMAutoUpdaterVelopack</name>
    <message>
        <source>Updates are only available in installed builds.</source>
        <translation>التحديثات متاحة فقط في النسخ المثبتة.</translation>
    </message>
    <message>
        <source>No update is available to download.</source>
        <translation>لا يوجد تحديث متاح للتنزيل.</translation>
    </message>
    <message>
        <source>No downloaded update is ready to install.</source>
        <translation>لا يوجد تحديث منزّل جاهز للتثبيت.</translation>
    </message>
</context>
<context>
    <name>GMCaseDocumentController</name>
    <message>
        <source>This case is stored in the cloud and hasn&apos;t been downloaded to this device yet.

Connect to the internet and try again.</source>
        <translation>هذه الحالة محفوظة في السحابة ولم يتم تنزيلها إلى هذا الجهاز بعد.

اتصل بالإنترنت وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>The case could not be synchronized with the cloud. Please try again.</source>
        <translation>تعذرت مزامنة الحالة مع السحابة. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The case folder could not be created on this device.</source>
        <translation>تعذر إنشاء مجلد الحالة على هذا الجهاز.</translation>
    </message>
    <message>
        <source>The case could not be downloaded from the cloud, so it can&apos;t be opened yet.

%1</source>
        <translation>تعذر تنزيل الحالة من السحابة، لذا لا يمكن فتحها بعد.

%1</translation>
    </message>
    <message>
        <source>Error reading image file.  The file may be corrupt or has an unsupported format.</source>
        <translation>خطأ في قراءة ملف الصورة.  قد يكون الملف تالفًا أو بتنسيق غير مدعوم.</translation>
    </message>
    <message>
        <source>The photo could not be saved: %1.  Check that the disk has free space and try again.</source>
        <translation>تعذّر حفظ الصورة: %1.  تأكد من وجود مساحة خالية على القرص ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Your latest changes to this case could not be saved: %1.  Check that the disk has free space; saving is tried again while the case is open.</source>
        <translation>تعذّر حفظ آخر تغييراتك على هذه الحالة: %1.  تحقّق من وجود مساحة خالية على القرص؛ تُعاد محاولة الحفظ ما دامت الحالة مفتوحة.</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>تم حذف هذه الحالة على جهاز آخر.</translation>
    </message>
    <message>
        <source>Unnamed Case</source>
        <translation>حالة بدون اسم</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>لا يمكن تغيير صور الحالة النموذجية.  يرجى بدء حالة جديدة لاستيراد صور المريض الجديدة.</translation>
    </message>
    <message>
        <source>Error downloading sample case</source>
        <translation>خطأ في تنزيل الحالة النموذجية</translation>
    </message>
    <message>
        <source>Error reading sample case data</source>
        <translation>خطأ في قراءة بيانات الحالة النموذجية</translation>
    </message>
    <message>
        <source>Error writing sample case data</source>
        <translation>خطأ في كتابة بيانات الحالة النموذجية</translation>
    </message>
    <message>
        <source>Error reading sample case metadata</source>
        <translation>خطأ في قراءة البيانات الوصفية للحالة النموذجية</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>لم يذكر النظام السبب</translation>
    </message>
</context>
<context>
    <name>GMCaseSceneBuilder</name>
    <message>
        <source>Midline</source>
        <translation>خط المنتصف</translation>
    </message>
    <message>
        <source>Right Eye</source>
        <translation>العين اليمنى</translation>
    </message>
    <message>
        <source>Left Eye</source>
        <translation>العين اليسرى</translation>
    </message>
    <message>
        <source>Lip Commissure</source>
        <translation>زاوية الفم</translation>
    </message>
    <message>
        <source>Pupils</source>
        <translation>الحدقتان</translation>
    </message>
</context>
<context>
    <name>GMClosedCaseSaves</name>
    <message>
        <source>The latest changes to the case %1 could not be saved: %2.  Check that the disk has free space; saving is tried again while you are signed in, and once more when the program closes.</source>
        <translation>تعذّر حفظ آخر التغييرات على الحالة %1: %2.  تحقّق من وجود مساحة خالية على القرص؛ تُعاد محاولة الحفظ ما دمت مسجّل الدخول، ومرة أخيرة عند إغلاق البرنامج.</translation>
    </message>
    <message>
        <source>The latest changes to the case %1 could not be saved before the program closed: %2.  Check that the disk has free space and that the case folder can be written to.</source>
        <translation>تعذّر حفظ آخر التغييرات على الحالة %1 قبل إغلاق البرنامج: %2.  تحقّق من وجود مساحة خالية على القرص ومن إمكانية الكتابة في مجلد الحالة.</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>لم يذكر النظام السبب</translation>
    </message>
    <message>
        <source>without a name</source>
        <translation>بلا اسم</translation>
    </message>
</context>
<context>
    <name>GMDesignController</name>
    <message>
        <source>Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.</source>
        <translation>المحاكاة غير متاحة في المناظر غير الأمامية.  اختر منظر الابتسامة الأمامية أو منظر المبعد وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>No teeth found in the design.  Please create some teeth before activating the Simulation tool.</source>
        <translation>لم يتم العثور على أسنان في التصميم.  يرجى إنشاء بعض الأسنان قبل تفعيل أداة المحاكاة.</translation>
    </message>
    <message>
        <source>Update Template</source>
        <translation>تحديث القالب</translation>
    </message>
    <message>
        <source>Update Shape</source>
        <translation>تحديث الشكل</translation>
    </message>
</context>
<context>
    <name>GMExportViewController</name>
    <message>
        <source>Single</source>
        <translation>مفرد</translation>
    </message>
    <message>
        <source>Horizontal Split</source>
        <translation>تقسيم أفقي</translation>
    </message>
    <message>
        <source>Vertical Split</source>
        <translation>تقسيم عمودي</translation>
    </message>
    <message>
        <source>Unnamed</source>
        <translation>بدون اسم</translation>
    </message>
</context>
<context>
    <name>GMLayersModel</name>
    <message>
        <source>Design</source>
        <translation>التصميم</translation>
    </message>
</context>
<context>
    <name>GMSampleCasesModel</name>
    <message>
        <source>Unknown Error</source>
        <translation>خطأ غير معروف</translation>
    </message>
</context>
<context>
    <name>GMSessionController</name>
    <message>
        <source>Unable to create account. Please try again.</source>
        <translation>تعذر إنشاء الحساب. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Password Incorrect</source>
        <translation>كلمة المرور غير صحيحة</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>خطأ: %1</translation>
    </message>
</context>
<context>
    <name>GMSnapshotListModel</name>
    <message>
        <source>Initial</source>
        <translation>الأصلي</translation>
    </message>
</context>
<context>
    <name>GMUpdatesController</name>
    <message>
        <source>Updates are not available on this platform.</source>
        <translation>التحديثات غير متاحة على هذه المنصة.</translation>
    </message>
</context>
<context>
    <name>GMViewControllerBase</name>
    <message>
        <source>Import Template</source>
        <translation>استيراد قالب</translation>
    </message>
</context>
<context>
    <name>GalleryDetailsPage</name>
    <message>
        <source>Unable to Update Photos</source>
        <translation>تعذر تحديث الصور</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>لا يمكن تغيير صور الحالة النموذجية.  يرجى بدء حالة جديدة لاستيراد صور المريض الجديدة.</translation>
    </message>
    <message>
        <source>Unsupported File Format</source>
        <translation>تنسيق ملف غير مدعوم</translation>
    </message>
    <message>
        <source>Invalid format selected.  Please choose a JPG file to import.</source>
        <translation>التنسيق المحدد غير صالح.  يرجى اختيار ملف JPG لاستيراده.</translation>
    </message>
    <message>
        <source>Error Reading File</source>
        <translation>خطأ في قراءة الملف</translation>
    </message>
    <message>
        <source>Patient Information and Media</source>
        <translation>معلومات المريض والوسائط</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>معلومات المريض</translation>
    </message>
    <message>
        <source>Export Files...</source>
        <translation>تصدير الملفات...</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>الاسم الأول</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>اسم العائلة</translation>
    </message>
    <message>
        <source>Primary Concerns</source>
        <translation>المخاوف الرئيسية</translation>
    </message>
    <message>
        <source>Case Photos</source>
        <translation>صور الحالة</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>إضافة صورة</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>يرجى اختيار ملف</translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation>يرجى اختيار مجلد</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>جارٍ التهيئة...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this photo from the case?</source>
        <translation>هل أنت متأكد من أنك تريد حذف هذه الصورة من الحالة؟</translation>
    </message>
    <message>
        <source>Delete Photo</source>
        <translation>حذف الصورة</translation>
    </message>
    <message>
        <source>Import Photo</source>
        <translation>استيراد صورة</translation>
    </message>
    <message>
        <source>Photo Not Saved</source>
        <translation>لم تُحفظ الصورة</translation>
    </message>
</context>
<context>
    <name>GalleryGridView</name>
    <message>
        <source>search by name</source>
        <translation>البحث بالاسم</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>آخر فتح</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message numerus="yes">
        <source>Showing %n Cases</source>
        <translation>
            <numerusform>عرض %n حالة</numerusform>
            <numerusform>عرض %n حالة</numerusform>
            <numerusform>عرض %n حالتين</numerusform>
            <numerusform>عرض %n حالات</numerusform>
            <numerusform>عرض %n حالة</numerusform>
            <numerusform>عرض %n حالة</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GalleryItem</name>
    <message>
        <source>Unnamed Case</source>
        <translation>حالة بدون اسم</translation>
    </message>
    <message>
        <source>Last opened on </source>
        <translation>آخر فتح في </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>تنزيل</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
</context>
<context>
    <name>GalleryToolbar</name>
    <message>
        <source>Case Gallery</source>
        <translation>معرض الحالات</translation>
    </message>
    <message>
        <source>New Case</source>
        <translation>حالة جديدة</translation>
    </message>
    <message>
        <source>Download
Sample</source>
        <translation>تنزيل
حالة نموذجية</translation>
    </message>
</context>
<context>
    <name>GalleryWelcome</name>
    <message>
        <source>Welcome to
Glimora!</source>
        <translation>مرحبًا بك في
Glimora!</translation>
    </message>
    <message>
        <source>Start with a Sample Case</source>
        <translation>ابدأ بحالة نموذجية</translation>
    </message>
</context>
<context>
    <name>GuideListModel</name>
    <message>
        <source>Midline</source>
        <translation>خط المنتصف</translation>
    </message>
    <message>
        <source>Proportion Guide</source>
        <translation>دليل التناسب</translation>
    </message>
    <message>
        <source>Horizontal Line</source>
        <translation>خط أفقي</translation>
    </message>
    <message>
        <source>Gingival Curve</source>
        <translation>منحنى اللثة</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>مشاركة</translation>
    </message>
</context>
<context>
    <name>LanguageCombobox</name>
    <message>
        <source>French</source>
        <translation>الفرنسية</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>الروسية</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>العربية</translation>
    </message>
</context>
<context>
    <name>LegacyCleanupDialog</name>
    <message>
        <source>Remove the previous version of Glimora?</source>
        <translation>إزالة الإصدار السابق من Glimora؟</translation>
    </message>
    <message>
        <source>Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:</source>
        <translation>يُثبَّت Glimora الآن ويُحدَّث لكل مستخدم على حدة. الإصدار الأقدم في Program Files لم يعد مدعومًا ولا يمكن تحديثه:</translation>
    </message>
    <message>
        <source>This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.</source>
        <translation>هذا الإصدار الأحدث مطلوب وهو مثبت بالفعل. هل تريد إزالة الإصدار القديم الآن؟ سيطلب Windows إذن المسؤول.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>ليس الآن</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>لا يمكن ترك البريد الإلكتروني فارغًا</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>لا يمكن ترك كلمة المرور فارغة</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>خطأ في الاتصال: يرجى التحقق من إعدادات الشبكة والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>عنوان البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>دخول</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>هل نسيت كلمة المرور؟</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Create a Free Account</source>
        <translation>أنشئ حسابًا مجانيًا</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>دخول</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>البحث عن تحديثات...</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>الإصدار</translation>
    </message>
</context>
<context>
    <name>MainEditorPage</name>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>التصميم</translation>
    </message>
    <message>
        <source>Auto-assist</source>
        <translation>مساعدة تلقائية</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>تخصيص</translation>
    </message>
    <message>
        <source>New design</source>
        <translation>تصميم جديد</translation>
    </message>
    <message>
        <source>Copy of this design</source>
        <translation>نسخة من هذا التصميم</translation>
    </message>
    <message>
        <source>Delete this design?</source>
        <translation>حذف هذا التصميم؟</translation>
    </message>
    <message>
        <source>Rename design</source>
        <translation>إعادة تسمية التصميم</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>القوالب</translation>
    </message>
    <message>
        <source>Simulation Not Available</source>
        <translation>المحاكاة غير متاحة</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Case Saved in Newer Version</source>
        <translation>الحالة محفوظة بإصدار أحدث</translation>
    </message>
    <message>
        <source>This case was saved in a newer version of Glimora.  Please update to version %1 and try again.</source>
        <translation>تم حفظ هذه الحالة بإصدار أحدث من Glimora.  يرجى التحديث إلى الإصدار %1 والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>إخفاء</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>إظهار</translation>
    </message>
    <message>
        <source> Navigation Menu</source>
        <translation> قائمة التنقل</translation>
    </message>
    <message>
        <source>Scene failed to deserialize</source>
        <translation>تعذرت قراءة المشهد</translation>
    </message>
    <message>
        <source>Case open aborted so the original scene is not overwritten.</source>
        <translation>أُلغي فتح الحالة حتى لا يُستبدل المشهد الأصلي.</translation>
    </message>
    <message>
        <source>Case Deleted</source>
        <translation>تم حذف الحالة</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>تم حذف هذه الحالة على جهاز آخر.</translation>
    </message>
    <message>
        <source>Case Not Saved</source>
        <translation>لم تُحفظ الحالة</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>التحديث مطلوب</translation>
    </message>
    <message>
        <source>Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.</source>
        <translation>لم يعد Glimora %1 مدعومًا. يرجى التحديث إلى الإصدار %2 أو أحدث، ثم تسجيل الدخول مرة أخرى.</translation>
    </message>
    <message>
        <source>Synchronizing Case...</source>
        <translation>جارٍ مزامنة الحالة...</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>جارٍ التهيئة...</translation>
    </message>
</context>
<context>
    <name>MaterialPanel</name>
    <message>
        <source>Material</source>
        <translation>المادة</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>الصورة</translation>
    </message>
    <message>
        <source>Frontal smile</source>
        <translation>ابتسامة أمامية</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>مع المبعد</translation>
    </message>
</context>
<context>
    <name>NavigationMenu</name>
    <message>
        <source>Case Gallery</source>
        <translation>معرض الحالات</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>معلومات المريض</translation>
    </message>
    <message>
        <source>Face Setup</source>
        <translation>إعداد الوجه</translation>
    </message>
    <message>
        <source>Retracted Matching</source>
        <translation>مطابقة صورة المبعد</translation>
    </message>
    <message>
        <source>Design Editor</source>
        <translation>محرر التصميم</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Tutorial Video</source>
        <translation>فيديو تعليمي</translation>
    </message>
</context>
<context>
    <name>NetworkErrorMessage</name>
    <message>
        <source>Unable to Connect</source>
        <translation>تعذر الاتصال</translation>
    </message>
    <message>
        <source>Please check your internet connection and try again.</source>
        <translation>يرجى التحقق من اتصالك بالإنترنت والمحاولة مرة أخرى.</translation>
    </message>
</context>
<context>
    <name>PhotoStrip</name>
    <message>
        <source>Edit</source>
        <translation>تحرير</translation>
    </message>
</context>
<context>
    <name>ProgressRing</name>
    <message>
        <source>%1 MB</source>
        <translation>%1 م.ب</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 ك.ب</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 بايت</translation>
    </message>
    <message>
        <source>%1% of %2</source>
        <translation>%1% من %2</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Define jaw contour</source>
        <translation>حدد محيط الفك</translation>
    </message>
    <message>
        <source>Define right eye contour</source>
        <translation>حدد محيط العين اليمنى</translation>
    </message>
    <message>
        <source>Define left eye contour</source>
        <translation>حدد محيط العين اليسرى</translation>
    </message>
    <message>
        <source>Define outer lip contour</source>
        <translation>حدد المحيط الخارجي للشفتين</translation>
    </message>
</context>
<context>
    <name>RequiredFilesDialog</name>
    <message>
        <source>Downloading required files...</source>
        <translation>جارٍ تنزيل الملفات المطلوبة...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ملف</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
</context>
<context>
    <name>RetractedPhotoCalibration</name>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Viriz &amp; Retracted Matching</source>
        <translation>مطابقة Viriz مع صورة المبعد</translation>
    </message>
    <message>
        <source>2. Position the line at the same two points, and use the slider to check the fit and adjust</source>
        <translation>2. ضع الخط على النقطتين نفسيهما، واستخدم شريط التمرير للتحقق من التطابق وضبطه</translation>
    </message>
    <message>
        <source>1. Position the line at two incisal edge points which are also visible in the natural smiling photo</source>
        <translation>1. ضع الخط على نقطتين من الحافة القاطعة تظهران أيضًا في صورة الابتسامة الطبيعية</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>قبول</translation>
    </message>
    <message>
        <source>Retracted Photo Missing</source>
        <translation>صورة المبعد غير موجودة</translation>
    </message>
    <message>
        <source>Add a retracted photo to the case to match it with the smiling photo.</source>
        <translation>أضف صورة بالمبعد إلى الحالة لمطابقتها مع صورة الابتسامة.</translation>
    </message>
</context>
<context>
    <name>RotationCalibrationPage</name>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
    <message>
        <source>Face Setup &amp; Rotation</source>
        <translation>إعداد الوجه والتدوير</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>تخطي</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>قبول</translation>
    </message>
    <message>
        <source>Face Landmarks Not Found</source>
        <translation>لم يتم العثور على معالم الوجه</translation>
    </message>
</context>
<context>
    <name>SampleCasesPopover</name>
    <message>
        <source>Download Sample</source>
        <translation>تنزيل حالة نموذجية</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Glimora Account</source>
        <translation>حساب Glimora</translation>
    </message>
    <message>
        <source>Signed in as</source>
        <translation>تم تسجيل الدخول باسم</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>تسجيل الخروج</translation>
    </message>
    <message>
        <source>Case Storage</source>
        <translation>تخزين الحالات</translation>
    </message>
    <message>
        <source>%1 / %2 cases</source>
        <translation>%1 / %2 حالة</translation>
    </message>
    <message>
        <source>Interface Settings</source>
        <translation>إعدادات الواجهة</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Presenter Mode (Display Touch/Mouse Points)</source>
        <translation>وضع العرض (إظهار نقاط اللمس/الفأرة)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>الإصدار</translation>
    </message>
</context>
<context>
    <name>SignupDialog</name>
    <message>
        <source>Signup Successful</source>
        <translation>تم التسجيل بنجاح</translation>
    </message>
    <message>
        <source>You can now log in with your email: </source>
        <translation>يمكنك الآن تسجيل الدخول ببريدك الإلكتروني: </translation>
    </message>
</context>
<context>
    <name>SimulationPanel</name>
    <message>
        <source>Selected Tooth</source>
        <translation>السن المحدد</translation>
    </message>
    <message>
        <source>All Teeth</source>
        <translation>كل الأسنان</translation>
    </message>
    <message>
        <source>Whitening</source>
        <translation>التبييض</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>الإضاءات</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>التعريض</translation>
    </message>
    <message>
        <source>Smudge size</source>
        <translation>حجم التمويه</translation>
    </message>
    <message>
        <source>Lip shadow</source>
        <translation>ظل الشفاه</translation>
    </message>
    <message>
        <source>Lip shadow size</source>
        <translation>حجم ظل الشفاه</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>إعادة تعيين</translation>
    </message>
</context>
<context>
    <name>SizeTile</name>
    <message>
        <source>Width</source>
        <translation>العرض</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>الارتفاع</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>النسبة</translation>
    </message>
</context>
<context>
    <name>Step1Form</name>
    <message>
        <source>Create an Account</source>
        <translation>إنشاء حساب</translation>
    </message>
    <message>
        <source>First Name can&apos;t be empty</source>
        <translation>لا يمكن ترك الاسم الأول فارغًا</translation>
    </message>
    <message>
        <source>Last Name can&apos;t be empty</source>
        <translation>لا يمكن ترك اسم العائلة فارغًا</translation>
    </message>
    <message>
        <source>Country required</source>
        <translation>الدولة مطلوبة</translation>
    </message>
    <message>
        <source>Phone Number can&apos;t be empty</source>
        <translation>لا يمكن ترك رقم الهاتف فارغًا</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>لا يمكن ترك البريد الإلكتروني فارغًا</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>لا يمكن ترك كلمة المرور فارغة</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters long</source>
        <translation>يجب أن تتكون كلمة المرور من 8 أحرف على الأقل</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>خطأ في الاتصال: يرجى التحقق من إعدادات الشبكة والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Sign up to start learning for free today with our collection of sample cases.</source>
        <translation>سجّل الآن لتبدأ التعلم مجانًا اليوم مع مجموعتنا من الحالات النموذجية.</translation>
    </message>
    <message>
        <source>first name</source>
        <translation>الاسم الأول</translation>
    </message>
    <message>
        <source>last name</source>
        <translation>اسم العائلة</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>رقم الهاتف</translation>
    </message>
    <message>
        <source>email</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>password</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>تسجيل</translation>
    </message>
</context>
<context>
    <name>SyncStatusIndicator</name>
    <message>
        <source>Online</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>غير متصل</translation>
    </message>
</context>
<context>
    <name>TemplateBrowser</name>
    <message>
        <source>Explore the collection</source>
        <translation>استكشف المجموعة</translation>
    </message>
    <message>
        <source>Find a partner lab</source>
        <translation>ابحث عن مختبر شريك</translation>
    </message>
    <message>
        <source>Collections</source>
        <translation>المجموعات</translation>
    </message>
    <message>
        <source>Smile templates</source>
        <translation>قوالب الابتسامة</translation>
    </message>
</context>
<context>
    <name>ToothPicker</name>
    <message>
        <source>Which tooth is this?</source>
        <translation>ما هذا السن؟</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>You&apos;re up to date</source>
        <translation>لديك أحدث إصدار</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>الإصدار %1 متاح</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>جارٍ تنزيل التحديث…</translation>
    </message>
    <message>
        <source>Update ready to install</source>
        <translation>التحديث جاهز للتثبيت</translation>
    </message>
    <message>
        <source>Update failed</source>
        <translation>فشل التحديث</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>جارٍ البحث عن تحديثات...</translation>
    </message>
    <message>
        <source>Glimora %1 is the latest version.</source>
        <translation>Glimora %1 هو أحدث إصدار.</translation>
    </message>
    <message>
        <source>Download size: %1</source>
        <translation>حجم التنزيل: %1</translation>
    </message>
    <message>
        <source>You have %1. %2</source>
        <translation>لديك الإصدار %1. %2</translation>
    </message>
    <message>
        <source>Version %1 has been downloaded. Restart Glimora to install it.</source>
        <translation>تم تنزيل الإصدار %1. أعد تشغيل Glimora لتثبيته.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>تنزيل وتثبيت</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>إعادة التشغيل الآن</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>UpdateReadyBanner</name>
    <message>
        <source>Version %1 is ready. Restart to install.</source>
        <translation>الإصدار %1 جاهز. أعد التشغيل للتثبيت.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>إعادة التشغيل الآن</translation>
    </message>
</context>
<context>
    <name>UserMessageDialog</name>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>VariationBar</name>
    <message>
        <source>Rename</source>
        <translation>إعادة تسمية</translation>
    </message>
</context>
<context>
    <name>WinOSMain</name>
    <message>
        <source>Glimora</source>
        <translation>Glimora</translation>
    </message>
</context>
</TS>
