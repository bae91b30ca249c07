<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AppearanceControls</name>
    <message>
        <source>More</source>
        <translation>Más</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Continuo</translation>
    </message>
    <message>
        <source>Dashed</source>
        <translation>Discontinuo</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>Punteado</translation>
    </message>
</context>
<context>
    <name>CaliperControls</name>
    <message>
        <source>%1 mm</source>
        <translation>%1 mm</translation>
    </message>
</context>
<context>
    <name>CaseGallery</name>
    <message>
        <source>Downloading sample case and adding it to the gallery...</source>
        <translation>Descargando el caso de ejemplo y añadiéndolo a la galería...</translation>
    </message>
    <message>
        <source>No Results Found</source>
        <translation>No se encontraron resultados</translation>
    </message>
    <message>
        <source>Downloading Cloud Case...</source>
        <translation>Descargando el caso de la nube...</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>%1 de %2 archivos</translation>
    </message>
    <message>
        <source>Case download error</source>
        <translation>Error al descargar el caso</translation>
    </message>
    <message>
        <source>Case loading error</source>
        <translation>Error al cargar el caso</translation>
    </message>
    <message>
        <source>Something went wrong during loading, case may be corrupted.</source>
        <translation>Se produjo un error durante la carga; es posible que el caso esté dañado.</translation>
    </message>
    <message>
        <source>Case deletion error</source>
        <translation>Error al eliminar el caso</translation>
    </message>
</context>
<context>
    <name>CaseGalleryModel</name>
    <message>
        <source>This case has changes that have not reached the cloud yet, and deleting it from this computer alone would lose them. Open the case while connected to the internet so that they are uploaded, then try again, or delete the case everywhere.</source>
        <translation>Este caso tiene cambios que aún no han llegado a la nube, y eliminarlo solo de este ordenador los perdería. Abra el caso con conexión a internet para que se suban, vuelva a intentarlo después, o elimine el caso en todas partes.</translation>
    </message>
</context>
<context>
    <name>CasePhotosModel</name>
    <message>
        <source>Natural Viriz</source>
        <translation>Viriz natural</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>Con retractor</translation>
    </message>
    <message>
        <source>Occlusal Maxillary</source>
        <translation>Oclusal maxilar</translation>
    </message>
    <message>
        <source>12 O&apos;Clock</source>
        <translation>Posición de las 12</translation>
    </message>
    <message>
        <source>Left Profile</source>
        <comment>side view</comment>
        <translation>Perfil izquierdo</translation>
    </message>
    <message>
        <source>Right Profile</source>
        <comment>side view</comment>
        <translation>Perfil derecho</translation>
    </message>
    <message>
        <source>Left Buccal</source>
        <comment>angled side view</comment>
        <translation>Bucal izquierdo</translation>
    </message>
    <message>
        <source>Right Buccal</source>
        <comment>angled side view</comment>
        <translation>Bucal derecho</translation>
    </message>
    <message>
        <source>User Photo %1</source>
        <translation>Foto del usuario %1</translation>
    </message>
</context>
<context>
    <name>CountrySelector</name>
    <message>
        <source>select country</source>
        <translation>seleccione un país</translation>
    </message>
</context>
<context>
    <name>DeleteCaseDialog</name>
    <message>
        <source>Confirm Deletion</source>
        <translation>Confirmar eliminación</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this case?</source>
        <translation>¿Seguro que desea eliminar este caso?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Delete Local</source>
        <translation>Eliminar localmente</translation>
    </message>
    <message>
        <source>Delete Case</source>
        <translation>Eliminar caso</translation>
    </message>
    <message>
        <source>Delete Everywhere</source>
        <translation>Eliminar en todas partes</translation>
    </message>
</context>
<context>
    <name>DesignToolBar</name>
    <message>
        <source>Select</source>
        <translation>Seleccionar</translation>
    </message>
    <message>
        <source>Tooth</source>
        <translation>Diente</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Forma</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Medir</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Calibrar</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulación</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Download Files</source>
        <translation>Descargar archivos</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>Square</source>
        <translation>Cuadrado</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Export Image</source>
        <translation>Exportar imagen</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Diseño de página</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Individual</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Proporción</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Variations</source>
        <translation>Variaciones</translation>
    </message>
    <message>
        <source>B&amp;W</source>
        <translation>B/N</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Guardar...</translation>
    </message>
    <message>
        <source>PNG files (*.png)</source>
        <translation>Archivos PNG (*.png)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg)</source>
        <translation>Archivos JPEG (*.jpg)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nombre de archivo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espacio insuficiente</translation>
    </message>
    <message>
        <source>The selected destination doesn&apos;t have enough free space.  Please remove some files from the target drive and try again.</source>
        <translation>El destino seleccionado no tiene suficiente espacio libre.  Elimine algunos archivos de la unidad de destino e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Error Writing File</source>
        <translation>Error al escribir el archivo</translation>
    </message>
    <message>
        <source>There was an error writing to the selected file/folder.  Please select a different destination and try again.</source>
        <translation>Se produjo un error al escribir en el archivo o la carpeta seleccionados.  Elija otro destino e inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>GMAppMenus</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Deshacer</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Rehacer</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>&amp;Cuenta</translation>
    </message>
    <message>
        <source>Log &amp;Out</source>
        <translation>&amp;Cerrar sesión</translation>
    </message>
    <message>
        <source>Toggle Navigation Menu</source>
        <translation>Mostrar u ocultar el menú de navegación</translation>
    </message>
    <message>
        <source>Zoom &amp;Fit to View</source>
        <translation>&amp;Ajustar a la vista</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Acercar</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>A&amp;lejar</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <source>Tutorial Videos</source>
        <translation>Vídeos tutoriales</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Buscar &amp;actualizaciones...</translation>
    </message>
    <message>
        <source>Questions? Contact Support</source>
        <translation>¿Preguntas? Contacte con soporte</translation>
    </message>
    <message>
        <source>Visit Our Website</source>
        <translation>Visite nuestro sitio web</translation>
    </message>
</context>
<context>
    <name>GMApplicationController</name>
    <message>
        <source>Case Not Saved</source>
        <translation>Caso no guardado</translation>
    </message>
</context>
<context>
    <name>GMAutoUpdaterVelopack</name>
    <message>
        <source>Updates are only available in installed builds.</source>
        <translation>Las actualizaciones solo están disponibles en las versiones instaladas.</translation>
    </message>
    <message>
        <source>No update is available to download.</source>
        <translation>No hay ninguna actualización disponible para descargar.</translation>
    </message>
    <message>
        <source>No downloaded update is ready to install.</source>
        <translation>No hay ninguna actualización descargada lista para instalar.</translation>
    </message>
</context>
<context>
    <name>GMCaseDocumentController</name>
    <message>
        <source>This case is stored in the cloud and hasn&apos;t been downloaded to this device yet.

Connect to the internet and try again.</source>
        <translation>Este caso está guardado en la nube y todavía no se ha descargado en este dispositivo.

Conéctese a internet e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>The case could not be synchronized with the cloud. Please try again.</source>
        <translation>No se pudo sincronizar el caso con la nube. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>The case folder could not be created on this device.</source>
        <translation>No se pudo crear la carpeta del caso en este dispositivo.</translation>
    </message>
    <message>
        <source>The case could not be downloaded from the cloud, so it can&apos;t be opened yet.

%1</source>
        <translation>No se pudo descargar el caso de la nube, así que todavía no se puede abrir.

%1</translation>
    </message>
    <message>
        <source>Error reading image file.  The file may be corrupt or has an unsupported format.</source>
        <translation>Error al leer el archivo de imagen.  Puede que el archivo esté dañado o tenga un formato no compatible.</translation>
    </message>
    <message>
        <source>The photo could not be saved: %1.  Check that the disk has free space and try again.</source>
        <translation>No se pudo guardar la foto: %1.  Compruebe que el disco tenga espacio libre e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Your latest changes to this case could not be saved: %1.  Check that the disk has free space; saving is tried again while the case is open.</source>
        <translation>No se pudieron guardar los últimos cambios de este caso: %1.  Compruebe que el disco tenga espacio libre; se vuelve a intentar guardar mientras el caso esté abierto.</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Este caso se eliminó en otro dispositivo.</translation>
    </message>
    <message>
        <source>Unnamed Case</source>
        <translation>Caso sin nombre</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>No se pueden cambiar las fotos del caso de ejemplo.  Cree un caso nuevo para importar las imágenes de su paciente.</translation>
    </message>
    <message>
        <source>Error downloading sample case</source>
        <translation>Error al descargar el caso de ejemplo</translation>
    </message>
    <message>
        <source>Error reading sample case data</source>
        <translation>Error al leer los datos del caso de ejemplo</translation>
    </message>
    <message>
        <source>Error writing sample case data</source>
        <translation>Error al escribir los datos del caso de ejemplo</translation>
    </message>
    <message>
        <source>Error reading sample case metadata</source>
        <translation>Error al leer los metadatos del caso de ejemplo</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>el sistema no indicó el motivo</translation>
    </message>
</context>
<context>
    <name>GMCaseSceneBuilder</name>
    <message>
        <source>Midline</source>
        <translation>Línea media</translation>
    </message>
    <message>
        <source>Right Eye</source>
        <translation>Ojo derecho</translation>
    </message>
    <message>
        <source>Left Eye</source>
        <translation>Ojo izquierdo</translation>
    </message>
    <message>
        <source>Lip Commissure</source>
        <translation>Comisura labial</translation>
    </message>
    <message>
        <source>Pupils</source>
        <translation>Pupilas</translation>
    </message>
</context>
<context>
    <name>GMClosedCaseSaves</name>
    <message>
        <source>The latest changes to the case %1 could not be saved: %2.  Check that the disk has free space; saving is tried again while you are signed in, and once more when the program closes.</source>
        <translation>No se pudieron guardar los últimos cambios del caso %1: %2.  Compruebe que el disco tenga espacio libre; se vuelve a intentar guardar mientras tenga la sesión iniciada, y una vez más al cerrar el programa.</translation>
    </message>
    <message>
        <source>The latest changes to the case %1 could not be saved before the program closed: %2.  Check that the disk has free space and that the case folder can be written to.</source>
        <translation>No se pudieron guardar los últimos cambios del caso %1 antes de cerrar el programa: %2.  Compruebe que el disco tenga espacio libre y que se pueda escribir en la carpeta del caso.</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>el sistema no indicó el motivo</translation>
    </message>
    <message>
        <source>without a name</source>
        <translation>sin nombre</translation>
    </message>
</context>
<context>
    <name>GMDesignController</name>
    <message>
        <source>Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.</source>
        <translation>La simulación no está disponible en vistas no frontales.  Elija la sonrisa frontal o la vista con retractor e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>No teeth found in the design.  Please create some teeth before activating the Simulation tool.</source>
        <translation>No hay dientes en el diseño.  Cree algunos dientes antes de activar la herramienta de simulación.</translation>
    </message>
    <message>
        <source>Update Template</source>
        <translation>Actualizar plantilla</translation>
    </message>
    <message>
        <source>Update Shape</source>
        <translation>Actualizar forma</translation>
    </message>
</context>
<context>
    <name>GMExportViewController</name>
    <message>
        <source>Single</source>
        <translation>Individual</translation>
    </message>
    <message>
        <source>Horizontal Split</source>
        <translation>División horizontal</translation>
    </message>
    <message>
        <source>Vertical Split</source>
        <translation>División vertical</translation>
    </message>
    <message>
        <source>Unnamed</source>
        <translation>Sin nombre</translation>
    </message>
</context>
<context>
    <name>GMLayersModel</name>
    <message>
        <source>Design</source>
        <translation>Diseño</translation>
    </message>
</context>
<context>
    <name>GMSampleCasesModel</name>
    <message>
        <source>Unknown Error</source>
        <translation>Error desconocido</translation>
    </message>
</context>
<context>
    <name>GMSessionController</name>
    <message>
        <source>Unable to create account. Please try again.</source>
        <translation>No se pudo crear la cuenta. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Password Incorrect</source>
        <translation>Contraseña incorrecta</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
</context>
<context>
    <name>GMSnapshotListModel</name>
    <message>
        <source>Initial</source>
        <translation>Inicial</translation>
    </message>
</context>
<context>
    <name>GMUpdatesController</name>
    <message>
        <source>Updates are not available on this platform.</source>
        <translation>Las actualizaciones no están disponibles en esta plataforma.</translation>
    </message>
</context>
<context>
    <name>GMViewControllerBase</name>
    <message>
        <source>Import Template</source>
        <translation>Importar plantilla</translation>
    </message>
</context>
<context>
    <name>GalleryDetailsPage</name>
    <message>
        <source>Unable to Update Photos</source>
        <translation>No se pueden actualizar las fotos</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>No se pueden cambiar las fotos del caso de ejemplo.  Cree un caso nuevo para importar las imágenes de su paciente.</translation>
    </message>
    <message>
        <source>Unsupported File Format</source>
        <translation>Formato de archivo no compatible</translation>
    </message>
    <message>
        <source>Invalid format selected.  Please choose a JPG file to import.</source>
        <translation>El formato seleccionado no es válido.  Elija un archivo JPG para importar.</translation>
    </message>
    <message>
        <source>Error Reading File</source>
        <translation>Error al leer el archivo</translation>
    </message>
    <message>
        <source>Patient Information and Media</source>
        <translation>Información del paciente y archivos multimedia</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Información del paciente</translation>
    </message>
    <message>
        <source>Export Files...</source>
        <translation>Exportar archivos...</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Apellido</translation>
    </message>
    <message>
        <source>Primary Concerns</source>
        <translation>Preocupaciones principales</translation>
    </message>
    <message>
        <source>Case Photos</source>
        <translation>Fotos del caso</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Añadir imagen</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Elija un archivo</translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation>Elija una carpeta</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Inicializando...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this photo from the case?</source>
        <translation>¿Seguro que desea eliminar esta foto del caso?</translation>
    </message>
    <message>
        <source>Delete Photo</source>
        <translation>Eliminar foto</translation>
    </message>
    <message>
        <source>Import Photo</source>
        <translation>Importar foto</translation>
    </message>
    <message>
        <source>Photo Not Saved</source>
        <translation>Foto no guardada</translation>
    </message>
</context>
<context>
    <name>GalleryGridView</name>
    <message>
        <source>search by name</source>
        <translation>buscar nombre</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>Recientes</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message numerus="yes">
        <source>Showing %n Cases</source>
        <translation>
            <numerusform>Mostrando %n caso</numerusform>
            <numerusform>Mostrando %n casos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GalleryItem</name>
    <message>
        <source>Unnamed Case</source>
        <translation>Caso sin nombre</translation>
    </message>
    <message>
        <source>Last opened on </source>
        <translation>Abierto el </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
</context>
<context>
    <name>GalleryToolbar</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galería de casos</translation>
    </message>
    <message>
        <source>New Case</source>
        <translation>Nuevo caso</translation>
    </message>
    <message>
        <source>Download
Sample</source>
        <translation>Descargar
ejemplo</translation>
    </message>
</context>
<context>
    <name>GalleryWelcome</name>
    <message>
        <source>Welcome to
Glimora!</source>
        <translation>¡Bienvenido a
Glimora!</translation>
    </message>
    <message>
        <source>Start with a Sample Case</source>
        <translation>Empiece con un caso de ejemplo</translation>
    </message>
</context>
<context>
    <name>GuideListModel</name>
    <message>
        <source>Midline</source>
        <translation>Línea media</translation>
    </message>
    <message>
        <source>Proportion Guide</source>
        <translation>Guía de proporción</translation>
    </message>
    <message>
        <source>Horizontal Line</source>
        <translation>Línea horizontal</translation>
    </message>
    <message>
        <source>Gingival Curve</source>
        <translation>Curva gingival</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Compartir</translation>
    </message>
</context>
<context>
    <name>LanguageCombobox</name>
    <message>
        <source>French</source>
        <translation>Francés</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Ruso</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>Árabe</translation>
    </message>
</context>
<context>
    <name>LegacyCleanupDialog</name>
    <message>
        <source>Remove the previous version of Glimora?</source>
        <translation>¿Quitar la versión anterior de Glimora?</translation>
    </message>
    <message>
        <source>Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:</source>
        <translation>Ahora Glimora se instala y se actualiza por usuario. La versión anterior en Program Files ya no es compatible y no se puede actualizar:</translation>
    </message>
    <message>
        <source>This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.</source>
        <translation>Esta versión más reciente es necesaria y ya está instalada. ¿Quitar la anterior ahora? Windows pedirá permiso de administrador.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>El correo electrónico no puede estar vacío</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>La contraseña no puede estar vacía</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Error de conexión: compruebe la configuración de red e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>Correo electrónico</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>¿Olvidó su contraseña?</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Create a Free Account</source>
        <translation>Crear una cuenta gratuita</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Buscar actualizaciones...</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
</context>
<context>
    <name>MainEditorPage</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>Diseño</translation>
    </message>
    <message>
        <source>Auto-assist</source>
        <translation>Asistencia automática</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personalizar</translation>
    </message>
    <message>
        <source>New design</source>
        <translation>Nuevo diseño</translation>
    </message>
    <message>
        <source>Copy of this design</source>
        <translation>Copia de este diseño</translation>
    </message>
    <message>
        <source>Delete this design?</source>
        <translation>¿Eliminar este diseño?</translation>
    </message>
    <message>
        <source>Rename design</source>
        <translation>Cambiar nombre del diseño</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Plantillas</translation>
    </message>
    <message>
        <source>Simulation Not Available</source>
        <translation>Simulación no disponible</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Case Saved in Newer Version</source>
        <translation>Caso guardado en una versión más reciente</translation>
    </message>
    <message>
        <source>This case was saved in a newer version of Glimora.  Please update to version %1 and try again.</source>
        <translation>Este caso se guardó en una versión más reciente de Glimora.  Actualice a la versión %1 e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source> Navigation Menu</source>
        <translation> menú de navegación</translation>
    </message>
    <message>
        <source>Scene failed to deserialize</source>
        <translation>No se pudo leer la escena</translation>
    </message>
    <message>
        <source>Case open aborted so the original scene is not overwritten.</source>
        <translation>Se canceló la apertura del caso para no sobrescribir la escena original.</translation>
    </message>
    <message>
        <source>Case Deleted</source>
        <translation>Caso eliminado</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Este caso se eliminó en otro dispositivo.</translation>
    </message>
    <message>
        <source>Case Not Saved</source>
        <translation>Caso no guardado</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Actualización necesaria</translation>
    </message>
    <message>
        <source>Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.</source>
        <translation>Glimora %1 ya no es compatible. Actualice a la versión %2 o posterior y vuelva a iniciar sesión.</translation>
    </message>
    <message>
        <source>Synchronizing Case...</source>
        <translation>Sincronizando el caso...</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Inicializando...</translation>
    </message>
</context>
<context>
    <name>MaterialPanel</name>
    <message>
        <source>Material</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Frontal smile</source>
        <translation>Sonrisa frontal</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>Con retractor</translation>
    </message>
</context>
<context>
    <name>NavigationMenu</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galería de casos</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Información del paciente</translation>
    </message>
    <message>
        <source>Face Setup</source>
        <translation>Configuración del rostro</translation>
    </message>
    <message>
        <source>Retracted Matching</source>
        <translation>Ajuste con retractor</translation>
    </message>
    <message>
        <source>Design Editor</source>
        <translation>Editor de diseño</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Tutorial Video</source>
        <translation>Vídeo tutorial</translation>
    </message>
</context>
<context>
    <name>NetworkErrorMessage</name>
    <message>
        <source>Unable to Connect</source>
        <translation>No se puede conectar</translation>
    </message>
    <message>
        <source>Please check your internet connection and try again.</source>
        <translation>Compruebe su conexión a internet e inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>PhotoStrip</name>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
</context>
<context>
    <name>ProgressRing</name>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1% of %2</source>
        <translation>%1 % de %2</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Define jaw contour</source>
        <translation>Defina el contorno de la mandíbula</translation>
    </message>
    <message>
        <source>Define right eye contour</source>
        <translation>Defina el contorno del ojo derecho</translation>
    </message>
    <message>
        <source>Define left eye contour</source>
        <translation>Defina el contorno del ojo izquierdo</translation>
    </message>
    <message>
        <source>Define outer lip contour</source>
        <translation>Defina el contorno exterior de los labios</translation>
    </message>
</context>
<context>
    <name>RequiredFilesDialog</name>
    <message>
        <source>Downloading required files...</source>
        <translation>Descargando los archivos necesarios...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
</context>
<context>
    <name>RetractedPhotoCalibration</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Viriz &amp; Retracted Matching</source>
        <translation>Ajuste de Viriz y retractor</translation>
    </message>
    <message>
        <source>2. Position the line at the same two points, and use the slider to check the fit and adjust</source>
        <translation>2. Coloque la línea en los mismos dos puntos y use el control deslizante para comprobar el ajuste y corregirlo</translation>
    </message>
    <message>
        <source>1. Position the line at two incisal edge points which are also visible in the natural smiling photo</source>
        <translation>1. Coloque la línea en dos puntos del borde incisal que también se vean en la foto de la sonrisa natural</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Retracted Photo Missing</source>
        <translation>Falta la foto con retractor</translation>
    </message>
    <message>
        <source>Add a retracted photo to the case to match it with the smiling photo.</source>
        <translation>Añada una foto con retractor al caso para ajustarla con la foto de la sonrisa.</translation>
    </message>
</context>
<context>
    <name>RotationCalibrationPage</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Face Setup &amp; Rotation</source>
        <translation>Configuración y rotación del rostro</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Face Landmarks Not Found</source>
        <translation>No se encontraron puntos faciales</translation>
    </message>
</context>
<context>
    <name>SampleCasesPopover</name>
    <message>
        <source>Download Sample</source>
        <translation>Descargar ejemplo</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Glimora Account</source>
        <translation>Cuenta de Glimora</translation>
    </message>
    <message>
        <source>Signed in as</source>
        <translation>Sesión iniciada como</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Case Storage</source>
        <translation>Almacenamiento de casos</translation>
    </message>
    <message>
        <source>%1 / %2 cases</source>
        <translation>%1 / %2 casos</translation>
    </message>
    <message>
        <source>Interface Settings</source>
        <translation>Configuración de la interfaz</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Presenter Mode (Display Touch/Mouse Points)</source>
        <translation>Modo presentador (mostrar puntos táctiles/del ratón)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
</context>
<context>
    <name>SignupDialog</name>
    <message>
        <source>Signup Successful</source>
        <translation>Registro completado</translation>
    </message>
    <message>
        <source>You can now log in with your email: </source>
        <translation>Ya puede iniciar sesión con su correo electrónico: </translation>
    </message>
</context>
<context>
    <name>SimulationPanel</name>
    <message>
        <source>Selected Tooth</source>
        <translation>Diente seleccionado</translation>
    </message>
    <message>
        <source>All Teeth</source>
        <translation>Todos los dientes</translation>
    </message>
    <message>
        <source>Whitening</source>
        <translation>Blanqueamiento</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Brillos</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Exposición</translation>
    </message>
    <message>
        <source>Smudge size</source>
        <translation>Tamaño del difuminado</translation>
    </message>
    <message>
        <source>Lip shadow</source>
        <translation>Sombra labial</translation>
    </message>
    <message>
        <source>Lip shadow size</source>
        <translation>Tamaño de la sombra labial</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
</context>
<context>
    <name>SizeTile</name>
    <message>
        <source>Width</source>
        <translation>Ancho</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Alto</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Proporción</translation>
    </message>
</context>
<context>
    <name>Step1Form</name>
    <message>
        <source>Create an Account</source>
        <translation>Crear una cuenta</translation>
    </message>
    <message>
        <source>First Name can&apos;t be empty</source>
        <translation>El nombre no puede estar vacío</translation>
    </message>
    <message>
        <source>Last Name can&apos;t be empty</source>
        <translation>El apellido no puede estar vacío</translation>
    </message>
    <message>
        <source>Country required</source>
        <translation>El país es obligatorio</translation>
    </message>
    <message>
        <source>Phone Number can&apos;t be empty</source>
        <translation>El número de teléfono no puede estar vacío</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>El correo electrónico no puede estar vacío</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>La contraseña no puede estar vacía</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters long</source>
        <translation>La contraseña debe tener al menos 8 caracteres</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Error de conexión: compruebe la configuración de red e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Sign up to start learning for free today with our collection of sample cases.</source>
        <translation>Regístrese para empezar a aprender gratis hoy con nuestra colección de casos de ejemplo.</translation>
    </message>
    <message>
        <source>first name</source>
        <translation>nombre</translation>
    </message>
    <message>
        <source>last name</source>
        <translation>apellido</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>número de teléfono</translation>
    </message>
    <message>
        <source>email</source>
        <translation>correo electrónico</translation>
    </message>
    <message>
        <source>password</source>
        <translation>contraseña</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Registrarse</translation>
    </message>
</context>
<context>
    <name>SyncStatusIndicator</name>
    <message>
        <source>Online</source>
        <translation>En línea</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Sin conexión</translation>
    </message>
</context>
<context>
    <name>TemplateBrowser</name>
    <message>
        <source>Explore the collection</source>
        <translation>Explorar la colección</translation>
    </message>
    <message>
        <source>Find a partner lab</source>
        <translation>Buscar un laboratorio asociado</translation>
    </message>
    <message>
        <source>Collections</source>
        <translation>Colecciones</translation>
    </message>
    <message>
        <source>Smile templates</source>
        <translation>Plantillas de sonrisa</translation>
    </message>
</context>
<context>
    <name>ToothPicker</name>
    <message>
        <source>Which tooth is this?</source>
        <translation>¿Qué diente es este?</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>You&apos;re up to date</source>
        <translation>Está al día</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>La versión %1 está disponible</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Descargando la actualización…</translation>
    </message>
    <message>
        <source>Update ready to install</source>
        <translation>Actualización lista para instalar</translation>
    </message>
    <message>
        <source>Update failed</source>
        <translation>Error en la actualización</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Buscando actualizaciones...</translation>
    </message>
    <message>
        <source>Glimora %1 is the latest version.</source>
        <translation>Glimora %1 es la versión más reciente.</translation>
    </message>
    <message>
        <source>Download size: %1</source>
        <translation>Tamaño de la descarga: %1</translation>
    </message>
    <message>
        <source>You have %1. %2</source>
        <translation>Tiene la versión %1. %2</translation>
    </message>
    <message>
        <source>Version %1 has been downloaded. Restart Glimora to install it.</source>
        <translation>Se descargó la versión %1. Reinicie Glimora para instalarla.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Descargar e instalar</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>UpdateReadyBanner</name>
    <message>
        <source>Version %1 is ready. Restart to install.</source>
        <translation>La versión %1 está lista. Reinicie para instalarla.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
</context>
<context>
    <name>UserMessageDialog</name>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>VariationBar</name>
    <message>
        <source>Rename</source>
        <translation>Cambiar nombre</translation>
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
