<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>AppearanceControls</name>
    <message>
        <source>More</source>
        <translation>Ещё</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Сплошная</translation>
    </message>
    <message>
        <source>Dashed</source>
        <translation>Штриховая</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>Пунктирная</translation>
    </message>
</context>
<context>
    <name>CaliperControls</name>
    <message>
        <source>%1 mm</source>
        <translation>%1 мм</translation>
    </message>
</context>
<context>
    <name>CaseGallery</name>
    <message>
        <source>Downloading sample case and adding it to the gallery...</source>
        <translation>Загрузка примера случая и добавление его в галерею...</translation>
    </message>
    <message>
        <source>No Results Found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Downloading Cloud Case...</source>
        <translation>Загрузка случая из облака...</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>%1 из %2 файлов</translation>
    </message>
    <message>
        <source>Case download error</source>
        <translation>Ошибка загрузки случая</translation>
    </message>
    <message>
        <source>Case loading error</source>
        <translation>Ошибка открытия случая</translation>
    </message>
    <message>
        <source>Something went wrong during loading, case may be corrupted.</source>
        <translation>Во время открытия произошла ошибка; возможно, случай повреждён.</translation>
    </message>
    <message>
        <source>Case deletion error</source>
        <translation>Ошибка удаления случая</translation>
    </message>
</context>
<context>
    <name>CaseGalleryModel</name>
    <message>
        <source>This case has changes that have not reached the cloud yet, and deleting it from this computer alone would lose them. Open the case while connected to the internet so that they are uploaded, then try again, or delete the case everywhere.</source>
        <translation>В этом случае есть изменения, которые ещё не попали в облако, и удаление его только с этого компьютера приведёт к их потере. Откройте случай при подключении к интернету, чтобы они загрузились, затем повторите попытку, или удалите случай везде.</translation>
    </message>
</context>
<context>
    <name>CasePhotosModel</name>
    <message>
        <source>Natural Viriz</source>
        <translation>Естественный Viriz</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>С ретрактором</translation>
    </message>
    <message>
        <source>Occlusal Maxillary</source>
        <translation>Окклюзионный верхний</translation>
    </message>
    <message>
        <source>12 O&apos;Clock</source>
        <translation>Вид на 12 часов</translation>
    </message>
    <message>
        <source>Left Profile</source>
        <comment>side view</comment>
        <translation>Левый профиль</translation>
    </message>
    <message>
        <source>Right Profile</source>
        <comment>side view</comment>
        <translation>Правый профиль</translation>
    </message>
    <message>
        <source>Left Buccal</source>
        <comment>angled side view</comment>
        <translation>Левый щёчный</translation>
    </message>
    <message>
        <source>Right Buccal</source>
        <comment>angled side view</comment>
        <translation>Правый щёчный</translation>
    </message>
    <message>
        <source>User Photo %1</source>
        <translation>Фото пользователя %1</translation>
    </message>
</context>
<context>
    <name>CountrySelector</name>
    <message>
        <source>select country</source>
        <translation>выберите страну</translation>
    </message>
</context>
<context>
    <name>DeleteCaseDialog</name>
    <message>
        <source>Confirm Deletion</source>
        <translation>Подтверждение удаления</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this case?</source>
        <translation>Вы действительно хотите удалить этот случай?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete Local</source>
        <translation>Удалить локально</translation>
    </message>
    <message>
        <source>Delete Case</source>
        <translation>Удалить случай</translation>
    </message>
    <message>
        <source>Delete Everywhere</source>
        <translation>Удалить везде</translation>
    </message>
</context>
<context>
    <name>DesignToolBar</name>
    <message>
        <source>Select</source>
        <translation>Выбор</translation>
    </message>
    <message>
        <source>Tooth</source>
        <translation>Зуб</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Измерение</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Калибровка</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Симуляция</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Download Files</source>
        <translation>Загрузка файлов</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>Square</source>
        <translation>Квадрат</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Export Image</source>
        <translation>Экспорт изображения</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Макет</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Одиночный</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Горизонтально</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Вертикально</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Соотношение</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Variations</source>
        <translation>Варианты</translation>
    </message>
    <message>
        <source>B&amp;W</source>
        <translation>Ч/Б</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Сохранить...</translation>
    </message>
    <message>
        <source>PNG files (*.png)</source>
        <translation>Файлы PNG (*.png)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg)</source>
        <translation>Файлы JPEG (*.jpg)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Недостаточно места</translation>
    </message>
    <message>
        <source>The selected destination doesn&apos;t have enough free space.  Please remove some files from the target drive and try again.</source>
        <translation>В выбранном месте недостаточно свободного пространства.  Удалите часть файлов с целевого диска и повторите попытку.</translation>
    </message>
    <message>
        <source>Error Writing File</source>
        <translation>Ошибка записи файла</translation>
    </message>
    <message>
        <source>There was an error writing to the selected file/folder.  Please select a different destination and try again.</source>
        <translation>При записи в выбранный файл или папку произошла ошибка.  Выберите другое место и повторите попытку.</translation>
    </message>
</context>
<context>
    <name>GMAppMenus</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>&amp;Учётная запись</translation>
    </message>
    <message>
        <source>Log &amp;Out</source>
        <translation>В&amp;ыйти</translation>
    </message>
    <message>
        <source>Toggle Navigation Menu</source>
        <translation>Показать или скрыть навигационное меню</translation>
    </message>
    <message>
        <source>Zoom &amp;Fit to View</source>
        <translation>&amp;Вписать в окно</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Увеличить</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>У&amp;меньшить</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>Tutorial Videos</source>
        <translation>Обучающие видео</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Проверить &amp;обновления...</translation>
    </message>
    <message>
        <source>Questions? Contact Support</source>
        <translation>Есть вопросы? Напишите в поддержку</translation>
    </message>
    <message>
        <source>Visit Our Website</source>
        <translation>Посетите наш сайт</translation>
    </message>
</context>
<context>
    <name>GMApplicationController</name>
    <message>
        <source>Case Not Saved</source>
        <translation>Случай не сохранён</translation>
    </message>
</context>
<context>
    <name>GMAutoUpdaterVelopack</name>
    <message>
        <source>Updates are only available in installed builds.</source>
        <translation>Обновления доступны только в установленных версиях.</translation>
    </message>
    <message>
        <source>No update is available to download.</source>
        <translation>Нет обновлений для загрузки.</translation>
    </message>
    <message>
        <source>No downloaded update is ready to install.</source>
        <translation>Нет загруженного обновления, готового к установке.</translation>
    </message>
</context>
<context>
    <name>GMCaseDocumentController</name>
    <message>
        <source>This case is stored in the cloud and hasn&apos;t been downloaded to this device yet.

Connect to the internet and try again.</source>
        <translation>Этот случай хранится в облаке и ещё не загружен на это устройство.

Подключитесь к интернету и повторите попытку.</translation>
    </message>
    <message>
        <source>The case could not be synchronized with the cloud. Please try again.</source>
        <translation>Не удалось синхронизировать случай с облаком. Повторите попытку.</translation>
    </message>
    <message>
        <source>The case folder could not be created on this device.</source>
        <translation>Не удалось создать папку случая на этом устройстве.</translation>
    </message>
    <message>
        <source>The case could not be downloaded from the cloud, so it can&apos;t be opened yet.

%1</source>
        <translation>Не удалось загрузить случай из облака, поэтому его пока нельзя открыть.

%1</translation>
    </message>
    <message>
        <source>Error reading image file.  The file may be corrupt or has an unsupported format.</source>
        <translation>Ошибка чтения файла изображения.  Возможно, файл повреждён или имеет неподдерживаемый формат.</translation>
    </message>
    <message>
        <source>The photo could not be saved: %1.  Check that the disk has free space and try again.</source>
        <translation>Не удалось сохранить фотографию: %1.  Убедитесь, что на диске есть свободное место, и повторите попытку.</translation>
    </message>
    <message>
        <source>Your latest changes to this case could not be saved: %1.  Check that the disk has free space; saving is tried again while the case is open.</source>
        <translation>Не удалось сохранить последние изменения этого случая: %1.  Проверьте, есть ли на диске свободное место; сохранение повторяется, пока случай открыт.</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Этот случай был удалён на другом устройстве.</translation>
    </message>
    <message>
        <source>Unnamed Case</source>
        <translation>Случай без названия</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Фотографии примера изменить нельзя.  Создайте новый случай, чтобы импортировать снимки пациента.</translation>
    </message>
    <message>
        <source>Error downloading sample case</source>
        <translation>Ошибка загрузки примера случая</translation>
    </message>
    <message>
        <source>Error reading sample case data</source>
        <translation>Ошибка чтения данных примера случая</translation>
    </message>
    <message>
        <source>Error writing sample case data</source>
        <translation>Ошибка записи данных примера случая</translation>
    </message>
    <message>
        <source>Error reading sample case metadata</source>
        <translation>Ошибка чтения метаданных примера случая</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>система не указала причину</translation>
    </message>
</context>
<context>
    <name>GMCaseSceneBuilder</name>
    <message>
        <source>Midline</source>
        <translation>Средняя линия</translation>
    </message>
    <message>
        <source>Right Eye</source>
        <translation>Правый глаз</translation>
    </message>
    <message>
        <source>Left Eye</source>
        <translation>Левый глаз</translation>
    </message>
    <message>
        <source>Lip Commissure</source>
        <translation>Угол рта</translation>
    </message>
    <message>
        <source>Pupils</source>
        <translation>Зрачки</translation>
    </message>
</context>
<context>
    <name>GMClosedCaseSaves</name>
    <message>
        <source>The latest changes to the case %1 could not be saved: %2.  Check that the disk has free space; saving is tried again while you are signed in, and once more when the program closes.</source>
        <translation>Не удалось сохранить последние изменения случая %1: %2.  Проверьте, есть ли на диске свободное место; сохранение повторяется, пока вы в системе, и ещё раз при закрытии программы.</translation>
    </message>
    <message>
        <source>The latest changes to the case %1 could not be saved before the program closed: %2.  Check that the disk has free space and that the case folder can be written to.</source>
        <translation>Не удалось сохранить последние изменения случая %1 перед закрытием программы: %2.  Проверьте, есть ли на диске свободное место и доступна ли папка случая для записи.</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>система не указала причину</translation>
    </message>
    <message>
        <source>without a name</source>
        <translation>без имени</translation>
    </message>
</context>
<context>
    <name>GMDesignController</name>
    <message>
        <source>Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.</source>
        <translation>Симуляция недоступна для нефронтальных видов.  Выберите фронтальную улыбку или вид с ретрактором и повторите попытку.</translation>
    </message>
    <message>
        <source>No teeth found in the design.  Please create some teeth before activating the Simulation tool.</source>
        <translation>В дизайне нет зубов.  Создайте зубы, прежде чем включать инструмент симуляции.</translation>
    </message>
    <message>
        <source>Update Template</source>
        <translation>Обновить шаблон</translation>
    </message>
    <message>
        <source>Update Shape</source>
        <translation>Обновить форму</translation>
    </message>
</context>
<context>
    <name>GMExportViewController</name>
    <message>
        <source>Single</source>
        <translation>Одиночный</translation>
    </message>
    <message>
        <source>Horizontal Split</source>
        <translation>Горизонтальное деление</translation>
    </message>
    <message>
        <source>Vertical Split</source>
        <translation>Вертикальное деление</translation>
    </message>
    <message>
        <source>Unnamed</source>
        <translation>Без названия</translation>
    </message>
</context>
<context>
    <name>GMLayersModel</name>
    <message>
        <source>Design</source>
        <translation>Дизайн</translation>
    </message>
</context>
<context>
    <name>GMSampleCasesModel</name>
    <message>
        <source>Unknown Error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
</context>
<context>
    <name>GMSessionController</name>
    <message>
        <source>Unable to create account. Please try again.</source>
        <translation>Не удалось создать учётную запись. Повторите попытку.</translation>
    </message>
    <message>
        <source>Password Incorrect</source>
        <translation>Неверный пароль</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Ошибка: %1</translation>
    </message>
</context>
<context>
    <name>GMSnapshotListModel</name>
    <message>
        <source>Initial</source>
        <translation>Исходный</translation>
    </message>
</context>
<context>
    <name>GMUpdatesController</name>
    <message>
        <source>Updates are not available on this platform.</source>
        <translation>Обновления недоступны на этой платформе.</translation>
    </message>
</context>
<context>
    <name>GMViewControllerBase</name>
    <message>
        <source>Import Template</source>
        <translation>Импорт шаблона</translation>
    </message>
</context>
<context>
    <name>GalleryDetailsPage</name>
    <message>
        <source>Unable to Update Photos</source>
        <translation>Не удалось обновить фотографии</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Фотографии примера изменить нельзя.  Создайте новый случай, чтобы импортировать снимки пациента.</translation>
    </message>
    <message>
        <source>Unsupported File Format</source>
        <translation>Неподдерживаемый формат файла</translation>
    </message>
    <message>
        <source>Invalid format selected.  Please choose a JPG file to import.</source>
        <translation>Выбран недопустимый формат.  Выберите файл JPG для импорта.</translation>
    </message>
    <message>
        <source>Error Reading File</source>
        <translation>Ошибка чтения файла</translation>
    </message>
    <message>
        <source>Patient Information and Media</source>
        <translation>Сведения о пациенте и медиафайлы</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Сведения о пациенте</translation>
    </message>
    <message>
        <source>Export Files...</source>
        <translation>Экспорт файлов...</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Фамилия</translation>
    </message>
    <message>
        <source>Primary Concerns</source>
        <translation>Основные жалобы</translation>
    </message>
    <message>
        <source>Case Photos</source>
        <translation>Фотографии случая</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Добавить фото</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Выберите файл</translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Инициализация...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this photo from the case?</source>
        <translation>Вы действительно хотите удалить эту фотографию из случая?</translation>
    </message>
    <message>
        <source>Delete Photo</source>
        <translation>Удалить фотографию</translation>
    </message>
    <message>
        <source>Import Photo</source>
        <translation>Импорт фотографии</translation>
    </message>
    <message>
        <source>Photo Not Saved</source>
        <translation>Фотография не сохранена</translation>
    </message>
</context>
<context>
    <name>GalleryGridView</name>
    <message>
        <source>search by name</source>
        <translation>поиск по имени</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>Недавние</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message numerus="yes">
        <source>Showing %n Cases</source>
        <translation>
            <numerusform>Показан %n случай</numerusform>
            <numerusform>Показано %n случая</numerusform>
            <numerusform>Показано %n случаев</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GalleryItem</name>
    <message>
        <source>Unnamed Case</source>
        <translation>Случай без названия</translation>
    </message>
    <message>
        <source>Last opened on </source>
        <translation>Открыт: </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>GalleryToolbar</name>
    <message>
        <source>Case Gallery</source>
        <translation>Галерея случаев</translation>
    </message>
    <message>
        <source>New Case</source>
        <translation>Новый случай</translation>
    </message>
    <message>
        <source>Download
Sample</source>
        <translation>Загрузить
пример</translation>
    </message>
</context>
<context>
    <name>GalleryWelcome</name>
    <message>
        <source>Welcome to
Glimora!</source>
        <translation>Добро пожаловать
в Glimora!</translation>
    </message>
    <message>
        <source>Start with a Sample Case</source>
        <translation>Начните с примера случая</translation>
    </message>
</context>
<context>
    <name>GuideListModel</name>
    <message>
        <source>Midline</source>
        <translation>Средняя линия</translation>
    </message>
    <message>
        <source>Proportion Guide</source>
        <translation>Направляющая пропорций</translation>
    </message>
    <message>
        <source>Horizontal Line</source>
        <translation>Горизонтальная линия</translation>
    </message>
    <message>
        <source>Gingival Curve</source>
        <translation>Десневая кривая</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Поделиться</translation>
    </message>
</context>
<context>
    <name>LanguageCombobox</name>
    <message>
        <source>French</source>
        <translation>Французский</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>Арабский</translation>
    </message>
</context>
<context>
    <name>LegacyCleanupDialog</name>
    <message>
        <source>Remove the previous version of Glimora?</source>
        <translation>Удалить предыдущую версию Glimora?</translation>
    </message>
    <message>
        <source>Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:</source>
        <translation>Теперь Glimora устанавливается и обновляется для каждого пользователя отдельно. Старая версия в Program Files больше не поддерживается и не может быть обновлена:</translation>
    </message>
    <message>
        <source>This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.</source>
        <translation>Эта новая версия обязательна и уже установлена. Удалить старую сейчас? Windows запросит права администратора.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>Электронная почта не может быть пустой</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>Пароль не может быть пустым</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Ошибка подключения: проверьте настройки сети и повторите попытку.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>Адрес электронной почты</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>Забыли пароль?</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Create a Free Account</source>
        <translation>Создать бесплатную учётную запись</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Проверить обновления...</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
</context>
<context>
    <name>MainEditorPage</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>Дизайн</translation>
    </message>
    <message>
        <source>Auto-assist</source>
        <translation>Автопомощь</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Настроить</translation>
    </message>
    <message>
        <source>New design</source>
        <translation>Новый дизайн</translation>
    </message>
    <message>
        <source>Copy of this design</source>
        <translation>Копия этого дизайна</translation>
    </message>
    <message>
        <source>Delete this design?</source>
        <translation>Удалить этот дизайн?</translation>
    </message>
    <message>
        <source>Rename design</source>
        <translation>Переименовать дизайн</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Шаблоны</translation>
    </message>
    <message>
        <source>Simulation Not Available</source>
        <translation>Симуляция недоступна</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Case Saved in Newer Version</source>
        <translation>Случай сохранён в более новой версии</translation>
    </message>
    <message>
        <source>This case was saved in a newer version of Glimora.  Please update to version %1 and try again.</source>
        <translation>Этот случай сохранён в более новой версии Glimora.  Обновитесь до версии %1 и повторите попытку.</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source> Navigation Menu</source>
        <translation> навигационное меню</translation>
    </message>
    <message>
        <source>Scene failed to deserialize</source>
        <translation>Не удалось прочитать сцену</translation>
    </message>
    <message>
        <source>Case open aborted so the original scene is not overwritten.</source>
        <translation>Открытие случая прервано, чтобы исходная сцена не была перезаписана.</translation>
    </message>
    <message>
        <source>Case Deleted</source>
        <translation>Случай удалён</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Этот случай был удалён на другом устройстве.</translation>
    </message>
    <message>
        <source>Case Not Saved</source>
        <translation>Случай не сохранён</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Требуется обновление</translation>
    </message>
    <message>
        <source>Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.</source>
        <translation>Glimora %1 больше не поддерживается. Обновитесь до версии %2 или новее и войдите снова.</translation>
    </message>
    <message>
        <source>Synchronizing Case...</source>
        <translation>Синхронизация случая...</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Инициализация...</translation>
    </message>
</context>
<context>
    <name>MaterialPanel</name>
    <message>
        <source>Material</source>
        <translation>Материал</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Фото</translation>
    </message>
    <message>
        <source>Frontal smile</source>
        <translation>Фронтальная улыбка</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>С ретрактором</translation>
    </message>
</context>
<context>
    <name>NavigationMenu</name>
    <message>
        <source>Case Gallery</source>
        <translation>Галерея случаев</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Сведения о пациенте</translation>
    </message>
    <message>
        <source>Face Setup</source>
        <translation>Настройка лица</translation>
    </message>
    <message>
        <source>Retracted Matching</source>
        <translation>Совмещение с ретрактором</translation>
    </message>
    <message>
        <source>Design Editor</source>
        <translation>Редактор дизайна</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Tutorial Video</source>
        <translation>Обучающее видео</translation>
    </message>
</context>
<context>
    <name>NetworkErrorMessage</name>
    <message>
        <source>Unable to Connect</source>
        <translation>Не удаётся подключиться</translation>
    </message>
    <message>
        <source>Please check your internet connection and try again.</source>
        <translation>Проверьте подключение к интернету и повторите попытку.</translation>
    </message>
</context>
<context>
    <name>PhotoStrip</name>
    <message>
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
</context>
<context>
    <name>ProgressRing</name>
    <message>
        <source>%1 MB</source>
        <translation>%1 МБ</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 КБ</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 байт</translation>
    </message>
    <message>
        <source>%1% of %2</source>
        <translation>%1% из %2</translation>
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
        <translation>Обозначьте контур челюсти</translation>
    </message>
    <message>
        <source>Define right eye contour</source>
        <translation>Обозначьте контур правого глаза</translation>
    </message>
    <message>
        <source>Define left eye contour</source>
        <translation>Обозначьте контур левого глаза</translation>
    </message>
    <message>
        <source>Define outer lip contour</source>
        <translation>Обозначьте внешний контур губ</translation>
    </message>
</context>
<context>
    <name>RequiredFilesDialog</name>
    <message>
        <source>Downloading required files...</source>
        <translation>Загрузка необходимых файлов...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
</context>
<context>
    <name>RetractedPhotoCalibration</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Viriz &amp; Retracted Matching</source>
        <translation>Совмещение Viriz и ретрактора</translation>
    </message>
    <message>
        <source>2. Position the line at the same two points, and use the slider to check the fit and adjust</source>
        <translation>2. Поставьте линию в те же две точки и с помощью ползунка проверьте и подгоните совмещение</translation>
    </message>
    <message>
        <source>1. Position the line at two incisal edge points which are also visible in the natural smiling photo</source>
        <translation>1. Поставьте линию в две точки режущего края, которые видны и на фото естественной улыбки</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Retracted Photo Missing</source>
        <translation>Нет фото с ретрактором</translation>
    </message>
    <message>
        <source>Add a retracted photo to the case to match it with the smiling photo.</source>
        <translation>Добавьте в случай фото с ретрактором, чтобы совместить его с фото улыбки.</translation>
    </message>
</context>
<context>
    <name>RotationCalibrationPage</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Face Setup &amp; Rotation</source>
        <translation>Настройка и поворот лица</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Face Landmarks Not Found</source>
        <translation>Ориентиры лица не найдены</translation>
    </message>
</context>
<context>
    <name>SampleCasesPopover</name>
    <message>
        <source>Download Sample</source>
        <translation>Загрузить пример</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Glimora Account</source>
        <translation>Учётная запись Glimora</translation>
    </message>
    <message>
        <source>Signed in as</source>
        <translation>Вы вошли как</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Case Storage</source>
        <translation>Хранилище случаев</translation>
    </message>
    <message>
        <source>%1 / %2 cases</source>
        <translation>%1 / %2 случаев</translation>
    </message>
    <message>
        <source>Interface Settings</source>
        <translation>Настройки интерфейса</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Presenter Mode (Display Touch/Mouse Points)</source>
        <translation>Режим презентации (показывать точки касания/мыши)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
</context>
<context>
    <name>SignupDialog</name>
    <message>
        <source>Signup Successful</source>
        <translation>Регистрация выполнена</translation>
    </message>
    <message>
        <source>You can now log in with your email: </source>
        <translation>Теперь вы можете войти, используя адрес электронной почты: </translation>
    </message>
</context>
<context>
    <name>SimulationPanel</name>
    <message>
        <source>Selected Tooth</source>
        <translation>Выбранный зуб</translation>
    </message>
    <message>
        <source>All Teeth</source>
        <translation>Все зубы</translation>
    </message>
    <message>
        <source>Whitening</source>
        <translation>Отбеливание</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Блики</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Экспозиция</translation>
    </message>
    <message>
        <source>Smudge size</source>
        <translation>Размер размытия</translation>
    </message>
    <message>
        <source>Lip shadow</source>
        <translation>Тень губ</translation>
    </message>
    <message>
        <source>Lip shadow size</source>
        <translation>Размер тени губ</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>SizeTile</name>
    <message>
        <source>Width</source>
        <translation>Ширина</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Высота</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Соотношение</translation>
    </message>
</context>
<context>
    <name>Step1Form</name>
    <message>
        <source>Create an Account</source>
        <translation>Создание учётной записи</translation>
    </message>
    <message>
        <source>First Name can&apos;t be empty</source>
        <translation>Имя не может быть пустым</translation>
    </message>
    <message>
        <source>Last Name can&apos;t be empty</source>
        <translation>Фамилия не может быть пустой</translation>
    </message>
    <message>
        <source>Country required</source>
        <translation>Укажите страну</translation>
    </message>
    <message>
        <source>Phone Number can&apos;t be empty</source>
        <translation>Номер телефона не может быть пустым</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>Электронная почта не может быть пустой</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>Пароль не может быть пустым</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters long</source>
        <translation>Пароль должен содержать не менее 8 символов</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Ошибка подключения: проверьте настройки сети и повторите попытку.</translation>
    </message>
    <message>
        <source>Sign up to start learning for free today with our collection of sample cases.</source>
        <translation>Зарегистрируйтесь, чтобы уже сегодня бесплатно начать обучение на нашей коллекции примеров случаев.</translation>
    </message>
    <message>
        <source>first name</source>
        <translation>имя</translation>
    </message>
    <message>
        <source>last name</source>
        <translation>фамилия</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>номер телефона</translation>
    </message>
    <message>
        <source>email</source>
        <translation>электронная почта</translation>
    </message>
    <message>
        <source>password</source>
        <translation>пароль</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Зарегистрироваться</translation>
    </message>
</context>
<context>
    <name>SyncStatusIndicator</name>
    <message>
        <source>Online</source>
        <translation>В сети</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Не в сети</translation>
    </message>
</context>
<context>
    <name>TemplateBrowser</name>
    <message>
        <source>Explore the collection</source>
        <translation>Открыть коллекцию</translation>
    </message>
    <message>
        <source>Find a partner lab</source>
        <translation>Найти лабораторию-партнёра</translation>
    </message>
    <message>
        <source>Collections</source>
        <translation>Коллекции</translation>
    </message>
    <message>
        <source>Smile templates</source>
        <translation>Шаблоны улыбки</translation>
    </message>
</context>
<context>
    <name>ToothPicker</name>
    <message>
        <source>Which tooth is this?</source>
        <translation>Какой это зуб?</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>You&apos;re up to date</source>
        <translation>У вас последняя версия</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>Доступна версия %1</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Загрузка обновления…</translation>
    </message>
    <message>
        <source>Update ready to install</source>
        <translation>Обновление готово к установке</translation>
    </message>
    <message>
        <source>Update failed</source>
        <translation>Не удалось обновить</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Поиск обновлений...</translation>
    </message>
    <message>
        <source>Glimora %1 is the latest version.</source>
        <translation>Glimora %1 — последняя версия.</translation>
    </message>
    <message>
        <source>Download size: %1</source>
        <translation>Размер загрузки: %1</translation>
    </message>
    <message>
        <source>You have %1. %2</source>
        <translation>У вас версия %1. %2</translation>
    </message>
    <message>
        <source>Version %1 has been downloaded. Restart Glimora to install it.</source>
        <translation>Версия %1 загружена. Перезапустите Glimora, чтобы установить её.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Позже</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Загрузить и установить</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Перезапустить сейчас</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>UpdateReadyBanner</name>
    <message>
        <source>Version %1 is ready. Restart to install.</source>
        <translation>Версия %1 готова. Перезапустите, чтобы установить.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Позже</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Перезапустить сейчас</translation>
    </message>
</context>
<context>
    <name>UserMessageDialog</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>VariationBar</name>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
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
