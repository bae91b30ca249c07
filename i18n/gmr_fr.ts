<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AppearanceControls</name>
    <message>
        <source>More</source>
        <translation>Plus</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Continu</translation>
    </message>
    <message>
        <source>Dashed</source>
        <translation>Tirets</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>Pointillé</translation>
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
        <translation>Téléchargement du cas d&apos;exemple et ajout à la galerie...</translation>
    </message>
    <message>
        <source>No Results Found</source>
        <translation>Aucun résultat trouvé</translation>
    </message>
    <message>
        <source>Downloading Cloud Case...</source>
        <translation>Téléchargement du cas depuis le cloud...</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>%1 fichiers sur %2</translation>
    </message>
    <message>
        <source>Case download error</source>
        <translation>Erreur de téléchargement du cas</translation>
    </message>
    <message>
        <source>Case loading error</source>
        <translation>Erreur de chargement du cas</translation>
    </message>
    <message>
        <source>Something went wrong during loading, case may be corrupted.</source>
        <translation>Une erreur s&apos;est produite pendant le chargement ; le cas est peut-être endommagé.</translation>
    </message>
    <message>
        <source>Case deletion error</source>
        <translation>Erreur de suppression du cas</translation>
    </message>
</context>
<context>
    <name>CaseGalleryModel</name>
    <message>
        <source>This case has changes that have not reached the cloud yet, and deleting it from this computer alone would lose them. Open the case while connected to the internet so that they are uploaded, then try again, or delete the case everywhere.</source>
        <translation>Ce cas contient des modifications qui n&apos;ont pas encore atteint le cloud ; le supprimer de cet ordinateur seulement les ferait perdre. Ouvrez le cas en étant connecté à internet pour qu&apos;elles soient envoyées, puis réessayez, ou supprimez le cas partout.</translation>
    </message>
</context>
<context>
    <name>CasePhotosModel</name>
    <message>
        <source>Natural Viriz</source>
        <translation>Viriz naturel</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>Avec écarteur</translation>
    </message>
    <message>
        <source>Occlusal Maxillary</source>
        <translation>Occlusal maxillaire</translation>
    </message>
    <message>
        <source>12 O&apos;Clock</source>
        <translation>Vue de 12 heures</translation>
    </message>
    <message>
        <source>Left Profile</source>
        <comment>side view</comment>
        <translation>Profil gauche</translation>
    </message>
    <message>
        <source>Right Profile</source>
        <comment>side view</comment>
        <translation>Profil droit</translation>
    </message>
    <message>
        <source>Left Buccal</source>
        <comment>angled side view</comment>
        <translation>Vestibulaire gauche</translation>
    </message>
    <message>
        <source>Right Buccal</source>
        <comment>angled side view</comment>
        <translation>Vestibulaire droit</translation>
    </message>
    <message>
        <source>User Photo %1</source>
        <translation>Photo utilisateur %1</translation>
    </message>
</context>
<context>
    <name>CountrySelector</name>
    <message>
        <source>select country</source>
        <translation>sélectionnez un pays</translation>
    </message>
</context>
<context>
    <name>DeleteCaseDialog</name>
    <message>
        <source>Confirm Deletion</source>
        <translation>Confirmer la suppression</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this case?</source>
        <translation>Voulez-vous vraiment supprimer ce cas ?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Delete Local</source>
        <translation>Supprimer en local</translation>
    </message>
    <message>
        <source>Delete Case</source>
        <translation>Supprimer le cas</translation>
    </message>
    <message>
        <source>Delete Everywhere</source>
        <translation>Supprimer partout</translation>
    </message>
</context>
<context>
    <name>DesignToolBar</name>
    <message>
        <source>Select</source>
        <translation>Sélection</translation>
    </message>
    <message>
        <source>Tooth</source>
        <translation>Dent</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Forme</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Mesure</translation>
    </message>
    <message>
        <source>Calibrate</source>
        <translation>Calibrer</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Download Files</source>
        <translation>Télécharger les fichiers</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>Square</source>
        <translation>Carré</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Export Image</source>
        <translation>Exporter l&apos;image</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Disposition</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Simple</translation>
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
        <translation>Ratio</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Variations</source>
        <translation>Variantes</translation>
    </message>
    <message>
        <source>B&amp;W</source>
        <translation>N&amp;B</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Enregistrer...</translation>
    </message>
    <message>
        <source>PNG files (*.png)</source>
        <translation>Fichiers PNG (*.png)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg)</source>
        <translation>Fichiers JPEG (*.jpg)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nom du fichier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espace insuffisant</translation>
    </message>
    <message>
        <source>The selected destination doesn&apos;t have enough free space.  Please remove some files from the target drive and try again.</source>
        <translation>La destination choisie n&apos;a pas assez d&apos;espace libre.  Supprimez des fichiers du disque cible et réessayez.</translation>
    </message>
    <message>
        <source>Error Writing File</source>
        <translation>Erreur d&apos;écriture du fichier</translation>
    </message>
    <message>
        <source>There was an error writing to the selected file/folder.  Please select a different destination and try again.</source>
        <translation>Une erreur s&apos;est produite lors de l&apos;écriture dans le fichier ou dossier choisi.  Choisissez une autre destination et réessayez.</translation>
    </message>
</context>
<context>
    <name>GMAppMenus</name>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>&amp;Compte</translation>
    </message>
    <message>
        <source>Log &amp;Out</source>
        <translation>Se &amp;déconnecter</translation>
    </message>
    <message>
        <source>Toggle Navigation Menu</source>
        <translation>Afficher ou masquer le menu de navigation</translation>
    </message>
    <message>
        <source>Zoom &amp;Fit to View</source>
        <translation>&amp;Ajuster à la vue</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Zoom &amp;avant</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Zoom a&amp;rrière</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Tutorial Videos</source>
        <translation>Vidéos tutoriels</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Rechercher des &amp;mises à jour...</translation>
    </message>
    <message>
        <source>Questions? Contact Support</source>
        <translation>Des questions ? Contactez le support</translation>
    </message>
    <message>
        <source>Visit Our Website</source>
        <translation>Visitez notre site web</translation>
    </message>
</context>
<context>
    <name>GMApplicationController</name>
    <message>
        <source>Case Not Saved</source>
        <translation>Cas non enregistré</translation>
    </message>
</context>
<context>
    <name>GMAutoUpdaterVelopack</name>
    <message>
        <source>Updates are only available in installed builds.</source>
        <translation>Les mises à jour ne sont disponibles que pour les versions installées.</translation>
    </message>
    <message>
        <source>No update is available to download.</source>
        <translation>Aucune mise à jour à télécharger.</translation>
    </message>
    <message>
        <source>No downloaded update is ready to install.</source>
        <translation>Aucune mise à jour téléchargée n&apos;est prête à être installée.</translation>
    </message>
</context>
<context>
    <name>GMCaseDocumentController</name>
    <message>
        <source>This case is stored in the cloud and hasn&apos;t been downloaded to this device yet.

Connect to the internet and try again.</source>
        <translation>Ce cas est enregistré dans le cloud et n&apos;a pas encore été téléchargé sur cet appareil.

Connectez-vous à internet et réessayez.</translation>
    </message>
    <message>
        <source>The case could not be synchronized with the cloud. Please try again.</source>
        <translation>Le cas n&apos;a pas pu être synchronisé avec le cloud. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>The case folder could not be created on this device.</source>
        <translation>Le dossier du cas n&apos;a pas pu être créé sur cet appareil.</translation>
    </message>
    <message>
        <source>The case could not be downloaded from the cloud, so it can&apos;t be opened yet.

%1</source>
        <translation>Le cas n&apos;a pas pu être téléchargé depuis le cloud ; il ne peut pas encore être ouvert.

%1</translation>
    </message>
    <message>
        <source>Error reading image file.  The file may be corrupt or has an unsupported format.</source>
        <translation>Erreur de lecture du fichier image.  Le fichier est peut-être endommagé ou dans un format non pris en charge.</translation>
    </message>
    <message>
        <source>The photo could not be saved: %1.  Check that the disk has free space and try again.</source>
        <translation>La photo n&apos;a pas pu être enregistrée : %1.  Vérifiez que le disque dispose d&apos;espace libre et réessayez.</translation>
    </message>
    <message>
        <source>Your latest changes to this case could not be saved: %1.  Check that the disk has free space; saving is tried again while the case is open.</source>
        <translation>Vos dernières modifications de ce cas n&apos;ont pas pu être enregistrées : %1.  Vérifiez que le disque dispose d&apos;espace libre ; l&apos;enregistrement est retenté tant que le cas est ouvert.</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Ce cas a été supprimé sur un autre appareil.</translation>
    </message>
    <message>
        <source>Unnamed Case</source>
        <translation>Cas sans nom</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Impossible de modifier les photos du cas d&apos;exemple.  Créez un nouveau cas pour importer les images de votre patient.</translation>
    </message>
    <message>
        <source>Error downloading sample case</source>
        <translation>Erreur de téléchargement du cas d&apos;exemple</translation>
    </message>
    <message>
        <source>Error reading sample case data</source>
        <translation>Erreur de lecture des données du cas d&apos;exemple</translation>
    </message>
    <message>
        <source>Error writing sample case data</source>
        <translation>Erreur d&apos;écriture des données du cas d&apos;exemple</translation>
    </message>
    <message>
        <source>Error reading sample case metadata</source>
        <translation>Erreur de lecture des métadonnées du cas d&apos;exemple</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>le système n&apos;a pas donné de raison</translation>
    </message>
</context>
<context>
    <name>GMCaseSceneBuilder</name>
    <message>
        <source>Midline</source>
        <translation>Ligne médiane</translation>
    </message>
    <message>
        <source>Right Eye</source>
        <translation>Œil droit</translation>
    </message>
    <message>
        <source>Left Eye</source>
        <translation>Œil gauche</translation>
    </message>
    <message>
        <source>Lip Commissure</source>
        <translation>Commissure labiale</translation>
    </message>
    <message>
        <source>Pupils</source>
        <translation>Pupilles</translation>
    </message>
</context>
<context>
    <name>GMClosedCaseSaves</name>
    <message>
        <source>The latest changes to the case %1 could not be saved: %2.  Check that the disk has free space; saving is tried again while you are signed in, and once more when the program closes.</source>
        <translation>Les dernières modifications du cas %1 n&apos;ont pas pu être enregistrées : %2.  Vérifiez que le disque dispose d&apos;espace libre ; l&apos;enregistrement est retenté tant que vous êtes connecté, et une dernière fois à la fermeture du programme.</translation>
    </message>
    <message>
        <source>The latest changes to the case %1 could not be saved before the program closed: %2.  Check that the disk has free space and that the case folder can be written to.</source>
        <translation>Les dernières modifications du cas %1 n&apos;ont pas pu être enregistrées avant la fermeture du programme : %2.  Vérifiez que le disque dispose d&apos;espace libre et que le dossier du cas est accessible en écriture.</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>le système n&apos;a pas donné de raison</translation>
    </message>
    <message>
        <source>without a name</source>
        <translation>sans nom</translation>
    </message>
</context>
<context>
    <name>GMDesignController</name>
    <message>
        <source>Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.</source>
        <translation>La simulation n&apos;est pas disponible pour les vues non frontales.  Choisissez le sourire de face ou la vue avec écarteur et réessayez.</translation>
    </message>
    <message>
        <source>No teeth found in the design.  Please create some teeth before activating the Simulation tool.</source>
        <translation>Aucune dent dans le design.  Créez des dents avant d&apos;activer l&apos;outil de simulation.</translation>
    </message>
    <message>
        <source>Update Template</source>
        <translation>Mettre à jour le modèle</translation>
    </message>
    <message>
        <source>Update Shape</source>
        <translation>Mettre à jour la forme</translation>
    </message>
</context>
<context>
    <name>GMExportViewController</name>
    <message>
        <source>Single</source>
        <translation>Simple</translation>
    </message>
    <message>
        <source>Horizontal Split</source>
        <translation>Partage horizontal</translation>
    </message>
    <message>
        <source>Vertical Split</source>
        <translation>Partage vertical</translation>
    </message>
    <message>
        <source>Unnamed</source>
        <translation>Sans nom</translation>
    </message>
</context>
<context>
    <name>GMLayersModel</name>
    <message>
        <source>Design</source>
        <translation>Design</translation>
    </message>
</context>
<context>
    <name>GMSampleCasesModel</name>
    <message>
        <source>Unknown Error</source>
        <translation>Erreur inconnue</translation>
    </message>
</context>
<context>
    <name>GMSessionController</name>
    <message>
        <source>Unable to create account. Please try again.</source>
        <translation>Impossible de créer le compte. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Password Incorrect</source>
        <translation>Mot de passe incorrect</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Erreur : %1</translation>
    </message>
</context>
<context>
    <name>GMSnapshotListModel</name>
    <message>
        <source>Initial</source>
        <translation>Initial</translation>
    </message>
</context>
<context>
    <name>GMUpdatesController</name>
    <message>
        <source>Updates are not available on this platform.</source>
        <translation>Les mises à jour ne sont pas disponibles sur cette plateforme.</translation>
    </message>
</context>
<context>
    <name>GMViewControllerBase</name>
    <message>
        <source>Import Template</source>
        <translation>Importer un modèle</translation>
    </message>
</context>
<context>
    <name>GalleryDetailsPage</name>
    <message>
        <source>Unable to Update Photos</source>
        <translation>Impossible de mettre à jour les photos</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Impossible de modifier les photos du cas d&apos;exemple.  Créez un nouveau cas pour importer les images de votre patient.</translation>
    </message>
    <message>
        <source>Unsupported File Format</source>
        <translation>Format de fichier non pris en charge</translation>
    </message>
    <message>
        <source>Invalid format selected.  Please choose a JPG file to import.</source>
        <translation>Format sélectionné non valide.  Choisissez un fichier JPG à importer.</translation>
    </message>
    <message>
        <source>Error Reading File</source>
        <translation>Erreur de lecture du fichier</translation>
    </message>
    <message>
        <source>Patient Information and Media</source>
        <translation>Informations patient et médias</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Informations patient</translation>
    </message>
    <message>
        <source>Export Files...</source>
        <translation>Exporter les fichiers...</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Prénom</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Primary Concerns</source>
        <translation>Préoccupations principales</translation>
    </message>
    <message>
        <source>Case Photos</source>
        <translation>Photos du cas</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Ajouter une image</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Choisissez un fichier</translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation>Choisissez un dossier</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initialisation...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this photo from the case?</source>
        <translation>Voulez-vous vraiment supprimer cette photo du cas ?</translation>
    </message>
    <message>
        <source>Delete Photo</source>
        <translation>Supprimer la photo</translation>
    </message>
    <message>
        <source>Import Photo</source>
        <translation>Importer une photo</translation>
    </message>
    <message>
        <source>Photo Not Saved</source>
        <translation>Photo non enregistrée</translation>
    </message>
</context>
<context>
    <name>GalleryGridView</name>
    <message>
        <source>search by name</source>
        <translation>chercher un nom</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>Récents</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message numerus="yes">
        <source>Showing %n Cases</source>
        <translation>
            <numerusform>%n cas affiché</numerusform>
            <numerusform>%n cas affichés</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GalleryItem</name>
    <message>
        <source>Unnamed Case</source>
        <translation>Cas sans nom</translation>
    </message>
    <message>
        <source>Last opened on </source>
        <translation>Ouvert le </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>GalleryToolbar</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galerie des cas</translation>
    </message>
    <message>
        <source>New Case</source>
        <translation>Nouveau cas</translation>
    </message>
    <message>
        <source>Download
Sample</source>
        <translation>Télécharger
un exemple</translation>
    </message>
</context>
<context>
    <name>GalleryWelcome</name>
    <message>
        <source>Welcome to
Glimora!</source>
        <translation>Bienvenue dans
Glimora !</translation>
    </message>
    <message>
        <source>Start with a Sample Case</source>
        <translation>Commencez avec un cas d&apos;exemple</translation>
    </message>
</context>
<context>
    <name>GuideListModel</name>
    <message>
        <source>Midline</source>
        <translation>Ligne médiane</translation>
    </message>
    <message>
        <source>Proportion Guide</source>
        <translation>Guide de proportion</translation>
    </message>
    <message>
        <source>Horizontal Line</source>
        <translation>Ligne horizontale</translation>
    </message>
    <message>
        <source>Gingival Curve</source>
        <translation>Courbe gingivale</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
</context>
<context>
    <name>LanguageCombobox</name>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russe</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>Arabe</translation>
    </message>
</context>
<context>
    <name>LegacyCleanupDialog</name>
    <message>
        <source>Remove the previous version of Glimora?</source>
        <translation>Supprimer l&apos;ancienne version de Glimora ?</translation>
    </message>
    <message>
        <source>Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:</source>
        <translation>Glimora s&apos;installe et se met désormais à jour pour chaque utilisateur. L&apos;ancienne version dans Program Files n&apos;est plus prise en charge et ne peut pas être mise à jour :</translation>
    </message>
    <message>
        <source>This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.</source>
        <translation>Cette nouvelle version est requise et déjà installée. Supprimer l&apos;ancienne maintenant ? Windows demandera l&apos;autorisation d&apos;un administrateur.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>L&apos;adresse e-mail ne peut pas être vide</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>Le mot de passe ne peut pas être vide</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Erreur de connexion : vérifiez vos paramètres réseau et réessayez.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>Adresse e-mail</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>Mot de passe oublié ?</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Create a Free Account</source>
        <translation>Créer un compte gratuit</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Rechercher des mises à jour...</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>MainEditorPage</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>Auto-assist</source>
        <translation>Assistance automatique</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personnaliser</translation>
    </message>
    <message>
        <source>New design</source>
        <translation>Nouveau design</translation>
    </message>
    <message>
        <source>Copy of this design</source>
        <translation>Copie de ce design</translation>
    </message>
    <message>
        <source>Delete this design?</source>
        <translation>Supprimer ce design ?</translation>
    </message>
    <message>
        <source>Rename design</source>
        <translation>Renommer le design</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Modèles</translation>
    </message>
    <message>
        <source>Simulation Not Available</source>
        <translation>Simulation indisponible</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Case Saved in Newer Version</source>
        <translation>Cas enregistré dans une version plus récente</translation>
    </message>
    <message>
        <source>This case was saved in a newer version of Glimora.  Please update to version %1 and try again.</source>
        <translation>Ce cas a été enregistré dans une version plus récente de Glimora.  Mettez à jour vers la version %1 et réessayez.</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source> Navigation Menu</source>
        <translation> le menu de navigation</translation>
    </message>
    <message>
        <source>Scene failed to deserialize</source>
        <translation>Impossible de lire la scène</translation>
    </message>
    <message>
        <source>Case open aborted so the original scene is not overwritten.</source>
        <translation>L&apos;ouverture du cas a été interrompue pour ne pas écraser la scène d&apos;origine.</translation>
    </message>
    <message>
        <source>Case Deleted</source>
        <translation>Cas supprimé</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Ce cas a été supprimé sur un autre appareil.</translation>
    </message>
    <message>
        <source>Case Not Saved</source>
        <translation>Cas non enregistré</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Mise à jour requise</translation>
    </message>
    <message>
        <source>Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.</source>
        <translation>Glimora %1 n&apos;est plus pris en charge. Mettez à jour vers la version %2 ou ultérieure, puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>Synchronizing Case...</source>
        <translation>Synchronisation du cas...</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initialisation...</translation>
    </message>
</context>
<context>
    <name>MaterialPanel</name>
    <message>
        <source>Material</source>
        <translation>Matériau</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Frontal smile</source>
        <translation>Sourire de face</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>Avec écarteur</translation>
    </message>
</context>
<context>
    <name>NavigationMenu</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galerie des cas</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Informations patient</translation>
    </message>
    <message>
        <source>Face Setup</source>
        <translation>Réglage du visage</translation>
    </message>
    <message>
        <source>Retracted Matching</source>
        <translation>Correspondance avec écarteur</translation>
    </message>
    <message>
        <source>Design Editor</source>
        <translation>Éditeur de design</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Tutorial Video</source>
        <translation>Vidéo tutoriel</translation>
    </message>
</context>
<context>
    <name>NetworkErrorMessage</name>
    <message>
        <source>Unable to Connect</source>
        <translation>Connexion impossible</translation>
    </message>
    <message>
        <source>Please check your internet connection and try again.</source>
        <translation>Vérifiez votre connexion internet et réessayez.</translation>
    </message>
</context>
<context>
    <name>PhotoStrip</name>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
</context>
<context>
    <name>ProgressRing</name>
    <message>
        <source>%1 MB</source>
        <translation>%1 Mo</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 Ko</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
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
        <translation>Définissez le contour de la mâchoire</translation>
    </message>
    <message>
        <source>Define right eye contour</source>
        <translation>Définissez le contour de l&apos;œil droit</translation>
    </message>
    <message>
        <source>Define left eye contour</source>
        <translation>Définissez le contour de l&apos;œil gauche</translation>
    </message>
    <message>
        <source>Define outer lip contour</source>
        <translation>Définissez le contour extérieur des lèvres</translation>
    </message>
</context>
<context>
    <name>RequiredFilesDialog</name>
    <message>
        <source>Downloading required files...</source>
        <translation>Téléchargement des fichiers requis...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
</context>
<context>
    <name>RetractedPhotoCalibration</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Viriz &amp; Retracted Matching</source>
        <translation>Correspondance Viriz et écarteur</translation>
    </message>
    <message>
        <source>2. Position the line at the same two points, and use the slider to check the fit and adjust</source>
        <translation>2. Placez la ligne sur les deux mêmes points, puis utilisez le curseur pour vérifier la correspondance et l&apos;ajuster</translation>
    </message>
    <message>
        <source>1. Position the line at two incisal edge points which are also visible in the natural smiling photo</source>
        <translation>1. Placez la ligne sur deux points du bord incisif également visibles sur la photo du sourire naturel</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Retracted Photo Missing</source>
        <translation>Photo avec écarteur manquante</translation>
    </message>
    <message>
        <source>Add a retracted photo to the case to match it with the smiling photo.</source>
        <translation>Ajoutez une photo avec écarteur au cas pour la faire correspondre à la photo du sourire.</translation>
    </message>
</context>
<context>
    <name>RotationCalibrationPage</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Face Setup &amp; Rotation</source>
        <translation>Réglage et rotation du visage</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Face Landmarks Not Found</source>
        <translation>Repères du visage introuvables</translation>
    </message>
</context>
<context>
    <name>SampleCasesPopover</name>
    <message>
        <source>Download Sample</source>
        <translation>Télécharger un exemple</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Glimora Account</source>
        <translation>Compte Glimora</translation>
    </message>
    <message>
        <source>Signed in as</source>
        <translation>Connecté en tant que</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Se déconnecter</translation>
    </message>
    <message>
        <source>Case Storage</source>
        <translation>Stockage des cas</translation>
    </message>
    <message>
        <source>%1 / %2 cases</source>
        <translation>%1 / %2 cas</translation>
    </message>
    <message>
        <source>Interface Settings</source>
        <translation>Paramètres de l&apos;interface</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Presenter Mode (Display Touch/Mouse Points)</source>
        <translation>Mode présentateur (afficher les points tactiles/de la souris)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>SignupDialog</name>
    <message>
        <source>Signup Successful</source>
        <translation>Inscription réussie</translation>
    </message>
    <message>
        <source>You can now log in with your email: </source>
        <translation>Vous pouvez maintenant vous connecter avec votre adresse e-mail : </translation>
    </message>
</context>
<context>
    <name>SimulationPanel</name>
    <message>
        <source>Selected Tooth</source>
        <translation>Dent sélectionnée</translation>
    </message>
    <message>
        <source>All Teeth</source>
        <translation>Toutes les dents</translation>
    </message>
    <message>
        <source>Whitening</source>
        <translation>Blanchiment</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Reflets</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Exposition</translation>
    </message>
    <message>
        <source>Smudge size</source>
        <translation>Taille du flou</translation>
    </message>
    <message>
        <source>Lip shadow</source>
        <translation>Ombre des lèvres</translation>
    </message>
    <message>
        <source>Lip shadow size</source>
        <translation>Taille de l&apos;ombre des lèvres</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
</context>
<context>
    <name>SizeTile</name>
    <message>
        <source>Width</source>
        <translation>Largeur</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Hauteur</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Ratio</translation>
    </message>
</context>
<context>
    <name>Step1Form</name>
    <message>
        <source>Create an Account</source>
        <translation>Créer un compte</translation>
    </message>
    <message>
        <source>First Name can&apos;t be empty</source>
        <translation>Le prénom ne peut pas être vide</translation>
    </message>
    <message>
        <source>Last Name can&apos;t be empty</source>
        <translation>Le nom ne peut pas être vide</translation>
    </message>
    <message>
        <source>Country required</source>
        <translation>Pays obligatoire</translation>
    </message>
    <message>
        <source>Phone Number can&apos;t be empty</source>
        <translation>Le numéro de téléphone ne peut pas être vide</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>L&apos;adresse e-mail ne peut pas être vide</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>Le mot de passe ne peut pas être vide</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters long</source>
        <translation>Le mot de passe doit comporter au moins 8 caractères</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Erreur de connexion : vérifiez vos paramètres réseau et réessayez.</translation>
    </message>
    <message>
        <source>Sign up to start learning for free today with our collection of sample cases.</source>
        <translation>Inscrivez-vous pour commencer à apprendre gratuitement dès aujourd&apos;hui avec notre collection de cas d&apos;exemple.</translation>
    </message>
    <message>
        <source>first name</source>
        <translation>prénom</translation>
    </message>
    <message>
        <source>last name</source>
        <translation>nom</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>numéro de téléphone</translation>
    </message>
    <message>
        <source>email</source>
        <translation>e-mail</translation>
    </message>
    <message>
        <source>password</source>
        <translation>mot de passe</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>S&apos;inscrire</translation>
    </message>
</context>
<context>
    <name>SyncStatusIndicator</name>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
</context>
<context>
    <name>TemplateBrowser</name>
    <message>
        <source>Explore the collection</source>
        <translation>Explorer la collection</translation>
    </message>
    <message>
        <source>Find a partner lab</source>
        <translation>Trouver un laboratoire partenaire</translation>
    </message>
    <message>
        <source>Collections</source>
        <translation>Collections</translation>
    </message>
    <message>
        <source>Smile templates</source>
        <translation>Modèles de sourire</translation>
    </message>
</context>
<context>
    <name>ToothPicker</name>
    <message>
        <source>Which tooth is this?</source>
        <translation>De quelle dent s&apos;agit-il ?</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>You&apos;re up to date</source>
        <translation>Vous êtes à jour</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>La version %1 est disponible</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Téléchargement de la mise à jour…</translation>
    </message>
    <message>
        <source>Update ready to install</source>
        <translation>Mise à jour prête à être installée</translation>
    </message>
    <message>
        <source>Update failed</source>
        <translation>Échec de la mise à jour</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>Glimora %1 is the latest version.</source>
        <translation>Glimora %1 est la dernière version.</translation>
    </message>
    <message>
        <source>Download size: %1</source>
        <translation>Taille du téléchargement : %1</translation>
    </message>
    <message>
        <source>You have %1. %2</source>
        <translation>Vous avez la version %1. %2</translation>
    </message>
    <message>
        <source>Version %1 has been downloaded. Restart Glimora to install it.</source>
        <translation>La version %1 a été téléchargée. Redémarrez Glimora pour l&apos;installer.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Télécharger et installer</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Redémarrer maintenant</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>UpdateReadyBanner</name>
    <message>
        <source>Version %1 is ready. Restart to install.</source>
        <translation>La version %1 est prête. Redémarrez pour l&apos;installer.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Redémarrer maintenant</translation>
    </message>
</context>
<context>
    <name>UserMessageDialog</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>VariationBar</name>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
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
