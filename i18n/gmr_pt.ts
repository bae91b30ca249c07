<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>AppearanceControls</name>
    <message>
        <source>More</source>
        <translation>Mais</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Contínuo</translation>
    </message>
    <message>
        <source>Dashed</source>
        <translation>Tracejado</translation>
    </message>
    <message>
        <source>Dotted</source>
        <translation>Pontilhado</translation>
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
        <translation>Baixando o caso de exemplo e adicionando-o à galeria...</translation>
    </message>
    <message>
        <source>No Results Found</source>
        <translation>Nenhum resultado encontrado</translation>
    </message>
    <message>
        <source>Downloading Cloud Case...</source>
        <translation>Baixando o caso da nuvem...</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>%1 de %2 arquivos</translation>
    </message>
    <message>
        <source>Case download error</source>
        <translation>Erro ao baixar o caso</translation>
    </message>
    <message>
        <source>Case loading error</source>
        <translation>Erro ao carregar o caso</translation>
    </message>
    <message>
        <source>Something went wrong during loading, case may be corrupted.</source>
        <translation>Algo deu errado durante o carregamento; o caso pode estar corrompido.</translation>
    </message>
    <message>
        <source>Case deletion error</source>
        <translation>Erro ao excluir o caso</translation>
    </message>
</context>
<context>
    <name>CaseGalleryModel</name>
    <message>
        <source>This case has changes that have not reached the cloud yet, and deleting it from this computer alone would lose them. Open the case while connected to the internet so that they are uploaded, then try again, or delete the case everywhere.</source>
        <translation>Este caso tem alterações que ainda não chegaram à nuvem, e excluí-lo apenas deste computador faria com que fossem perdidas. Abra o caso com conexão à internet para que sejam enviadas e tente novamente, ou exclua o caso em todos os lugares.</translation>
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
        <translation>Com afastador</translation>
    </message>
    <message>
        <source>Occlusal Maxillary</source>
        <translation>Oclusal maxilar</translation>
    </message>
    <message>
        <source>12 O&apos;Clock</source>
        <translation>Posição de 12 horas</translation>
    </message>
    <message>
        <source>Left Profile</source>
        <comment>side view</comment>
        <translation>Perfil esquerdo</translation>
    </message>
    <message>
        <source>Right Profile</source>
        <comment>side view</comment>
        <translation>Perfil direito</translation>
    </message>
    <message>
        <source>Left Buccal</source>
        <comment>angled side view</comment>
        <translation>Vestibular esquerdo</translation>
    </message>
    <message>
        <source>Right Buccal</source>
        <comment>angled side view</comment>
        <translation>Vestibular direito</translation>
    </message>
    <message>
        <source>User Photo %1</source>
        <translation>Foto do usuário %1</translation>
    </message>
</context>
<context>
    <name>CountrySelector</name>
    <message>
        <source>select country</source>
        <translation>selecione o país</translation>
    </message>
</context>
<context>
    <name>DeleteCaseDialog</name>
    <message>
        <source>Confirm Deletion</source>
        <translation>Confirmar exclusão</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this case?</source>
        <translation>Tem certeza de que deseja excluir este caso?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Delete Local</source>
        <translation>Excluir localmente</translation>
    </message>
    <message>
        <source>Delete Case</source>
        <translation>Excluir caso</translation>
    </message>
    <message>
        <source>Delete Everywhere</source>
        <translation>Excluir em todos os lugares</translation>
    </message>
</context>
<context>
    <name>DesignToolBar</name>
    <message>
        <source>Select</source>
        <translation>Selecionar</translation>
    </message>
    <message>
        <source>Tooth</source>
        <translation>Dente</translation>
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
        <translation>Simulação</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Download Files</source>
        <translation>Baixar arquivos</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>Square</source>
        <translation>Quadrado</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Export Image</source>
        <translation>Exportar imagem</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Única</translation>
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
        <translation>Proporção</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamanho</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Variations</source>
        <translation>Variações</translation>
    </message>
    <message>
        <source>B&amp;W</source>
        <translation>P&amp;B</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Salvar...</translation>
    </message>
    <message>
        <source>PNG files (*.png)</source>
        <translation>Arquivos PNG (*.png)</translation>
    </message>
    <message>
        <source>JPEG files (*.jpg)</source>
        <translation>Arquivos JPEG (*.jpg)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Pasta</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nome do arquivo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espaço insuficiente</translation>
    </message>
    <message>
        <source>The selected destination doesn&apos;t have enough free space.  Please remove some files from the target drive and try again.</source>
        <translation>O destino selecionado não tem espaço livre suficiente.  Remova alguns arquivos da unidade de destino e tente novamente.</translation>
    </message>
    <message>
        <source>Error Writing File</source>
        <translation>Erro ao gravar o arquivo</translation>
    </message>
    <message>
        <source>There was an error writing to the selected file/folder.  Please select a different destination and try again.</source>
        <translation>Ocorreu um erro ao gravar no arquivo ou pasta selecionado.  Escolha outro destino e tente novamente.</translation>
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
        <translation>E&amp;xibir</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Arquivo</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Desfazer</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Refazer</translation>
    </message>
    <message>
        <source>&amp;Account</source>
        <translation>&amp;Conta</translation>
    </message>
    <message>
        <source>Log &amp;Out</source>
        <translation>&amp;Sair da conta</translation>
    </message>
    <message>
        <source>Toggle Navigation Menu</source>
        <translation>Mostrar ou ocultar o menu de navegação</translation>
    </message>
    <message>
        <source>Zoom &amp;Fit to View</source>
        <translation>&amp;Ajustar à visualização</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Aumentar zoom</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>&amp;Diminuir zoom</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Aj&amp;uda</translation>
    </message>
    <message>
        <source>Tutorial Videos</source>
        <translation>Vídeos tutoriais</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Verificar &amp;atualizações...</translation>
    </message>
    <message>
        <source>Questions? Contact Support</source>
        <translation>Dúvidas? Fale com o suporte</translation>
    </message>
    <message>
        <source>Visit Our Website</source>
        <translation>Visite nosso site</translation>
    </message>
</context>
<context>
    <name>GMApplicationController</name>
    <message>
        <source>Case Not Saved</source>
        <translation>Caso não salvo</translation>
    </message>
</context>
<context>
    <name>GMAutoUpdaterVelopack</name>
    <message>
        <source>Updates are only available in installed builds.</source>
        <translation>As atualizações só estão disponíveis em versões instaladas.</translation>
    </message>
    <message>
        <source>No update is available to download.</source>
        <translation>Nenhuma atualização disponível para baixar.</translation>
    </message>
    <message>
        <source>No downloaded update is ready to install.</source>
        <translation>Nenhuma atualização baixada está pronta para instalar.</translation>
    </message>
</context>
<context>
    <name>GMCaseDocumentController</name>
    <message>
        <source>This case is stored in the cloud and hasn&apos;t been downloaded to this device yet.

Connect to the internet and try again.</source>
        <translation>Este caso está salvo na nuvem e ainda não foi baixado para este dispositivo.

Conecte-se à internet e tente novamente.</translation>
    </message>
    <message>
        <source>The case could not be synchronized with the cloud. Please try again.</source>
        <translation>Não foi possível sincronizar o caso com a nuvem. Tente novamente.</translation>
    </message>
    <message>
        <source>The case folder could not be created on this device.</source>
        <translation>Não foi possível criar a pasta do caso neste dispositivo.</translation>
    </message>
    <message>
        <source>The case could not be downloaded from the cloud, so it can&apos;t be opened yet.

%1</source>
        <translation>Não foi possível baixar o caso da nuvem, por isso ele ainda não pode ser aberto.

%1</translation>
    </message>
    <message>
        <source>Error reading image file.  The file may be corrupt or has an unsupported format.</source>
        <translation>Erro ao ler o arquivo de imagem.  O arquivo pode estar corrompido ou em um formato não suportado.</translation>
    </message>
    <message>
        <source>The photo could not be saved: %1.  Check that the disk has free space and try again.</source>
        <translation>Não foi possível salvar a foto: %1.  Verifique se o disco tem espaço livre e tente novamente.</translation>
    </message>
    <message>
        <source>Your latest changes to this case could not be saved: %1.  Check that the disk has free space; saving is tried again while the case is open.</source>
        <translation>Não foi possível salvar as suas últimas alterações neste caso: %1.  Verifique se o disco tem espaço livre; o salvamento é tentado novamente enquanto o caso estiver aberto.</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Este caso foi excluído em outro dispositivo.</translation>
    </message>
    <message>
        <source>Unnamed Case</source>
        <translation>Caso sem nome</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Não é possível alterar as fotos do caso de exemplo.  Crie um novo caso para importar as imagens do seu paciente.</translation>
    </message>
    <message>
        <source>Error downloading sample case</source>
        <translation>Erro ao baixar o caso de exemplo</translation>
    </message>
    <message>
        <source>Error reading sample case data</source>
        <translation>Erro ao ler os dados do caso de exemplo</translation>
    </message>
    <message>
        <source>Error writing sample case data</source>
        <translation>Erro ao gravar os dados do caso de exemplo</translation>
    </message>
    <message>
        <source>Error reading sample case metadata</source>
        <translation>Erro ao ler os metadados do caso de exemplo</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>o sistema não informou o motivo</translation>
    </message>
</context>
<context>
    <name>GMCaseSceneBuilder</name>
    <message>
        <source>Midline</source>
        <translation>Linha média</translation>
    </message>
    <message>
        <source>Right Eye</source>
        <translation>Olho direito</translation>
    </message>
    <message>
        <source>Left Eye</source>
        <translation>Olho esquerdo</translation>
    </message>
    <message>
        <source>Lip Commissure</source>
        <translation>Comissura labial</translation>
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
        <translation>Não foi possível salvar as últimas alterações do caso %1: %2.  Verifique se o disco tem espaço livre; o salvamento é tentado novamente enquanto você estiver conectado, e mais uma vez ao fechar o programa.</translation>
    </message>
    <message>
        <source>The latest changes to the case %1 could not be saved before the program closed: %2.  Check that the disk has free space and that the case folder can be written to.</source>
        <translation>Não foi possível salvar as últimas alterações do caso %1 antes de o programa fechar: %2.  Verifique se o disco tem espaço livre e se a pasta do caso permite gravação.</translation>
    </message>
    <message>
        <source>the system gave no reason</source>
        <translation>o sistema não informou o motivo</translation>
    </message>
    <message>
        <source>without a name</source>
        <translation>sem nome</translation>
    </message>
</context>
<context>
    <name>GMDesignController</name>
    <message>
        <source>Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.</source>
        <translation>A simulação não está disponível em vistas não frontais.  Escolha o sorriso frontal ou a vista com afastador e tente novamente.</translation>
    </message>
    <message>
        <source>No teeth found in the design.  Please create some teeth before activating the Simulation tool.</source>
        <translation>Nenhum dente encontrado no design.  Crie alguns dentes antes de ativar a ferramenta de simulação.</translation>
    </message>
    <message>
        <source>Update Template</source>
        <translation>Atualizar modelo</translation>
    </message>
    <message>
        <source>Update Shape</source>
        <translation>Atualizar forma</translation>
    </message>
</context>
<context>
    <name>GMExportViewController</name>
    <message>
        <source>Single</source>
        <translation>Única</translation>
    </message>
    <message>
        <source>Horizontal Split</source>
        <translation>Divisão horizontal</translation>
    </message>
    <message>
        <source>Vertical Split</source>
        <translation>Divisão vertical</translation>
    </message>
    <message>
        <source>Unnamed</source>
        <translation>Sem nome</translation>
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
        <translation>Erro desconhecido</translation>
    </message>
</context>
<context>
    <name>GMSessionController</name>
    <message>
        <source>Unable to create account. Please try again.</source>
        <translation>Não foi possível criar a conta. Tente novamente.</translation>
    </message>
    <message>
        <source>Password Incorrect</source>
        <translation>Senha incorreta</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Erro: %1</translation>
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
        <translation>As atualizações não estão disponíveis nesta plataforma.</translation>
    </message>
</context>
<context>
    <name>GMViewControllerBase</name>
    <message>
        <source>Import Template</source>
        <translation>Importar modelo</translation>
    </message>
</context>
<context>
    <name>GalleryDetailsPage</name>
    <message>
        <source>Unable to Update Photos</source>
        <translation>Não foi possível atualizar as fotos</translation>
    </message>
    <message>
        <source>Cannot change sample case photos.  Please start a new case to import your new patient images.</source>
        <translation>Não é possível alterar as fotos do caso de exemplo.  Crie um novo caso para importar as imagens do seu paciente.</translation>
    </message>
    <message>
        <source>Unsupported File Format</source>
        <translation>Formato de arquivo não suportado</translation>
    </message>
    <message>
        <source>Invalid format selected.  Please choose a JPG file to import.</source>
        <translation>Formato selecionado inválido.  Escolha um arquivo JPG para importar.</translation>
    </message>
    <message>
        <source>Error Reading File</source>
        <translation>Erro ao ler o arquivo</translation>
    </message>
    <message>
        <source>Patient Information and Media</source>
        <translation>Informações do paciente e mídia</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Informações do paciente</translation>
    </message>
    <message>
        <source>Export Files...</source>
        <translation>Exportar arquivos...</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Sobrenome</translation>
    </message>
    <message>
        <source>Primary Concerns</source>
        <translation>Principais preocupações</translation>
    </message>
    <message>
        <source>Case Photos</source>
        <translation>Fotos do caso</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Adicionar imagem</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Escolha um arquivo</translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation>Escolha uma pasta</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Inicializando...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this photo from the case?</source>
        <translation>Tem certeza de que deseja excluir esta foto do caso?</translation>
    </message>
    <message>
        <source>Delete Photo</source>
        <translation>Excluir foto</translation>
    </message>
    <message>
        <source>Import Photo</source>
        <translation>Importar foto</translation>
    </message>
    <message>
        <source>Photo Not Saved</source>
        <translation>Foto não salva</translation>
    </message>
</context>
<context>
    <name>GalleryGridView</name>
    <message>
        <source>search by name</source>
        <translation>buscar por nome</translation>
    </message>
    <message>
        <source>Last Opened</source>
        <translation>Recentes</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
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
        <translation>Caso sem nome</translation>
    </message>
    <message>
        <source>Last opened on </source>
        <translation>Aberto em </translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Baixar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Excluir</translation>
    </message>
</context>
<context>
    <name>GalleryToolbar</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galeria de casos</translation>
    </message>
    <message>
        <source>New Case</source>
        <translation>Novo caso</translation>
    </message>
    <message>
        <source>Download
Sample</source>
        <translation>Baixar
exemplo</translation>
    </message>
</context>
<context>
    <name>GalleryWelcome</name>
    <message>
        <source>Welcome to
Glimora!</source>
        <translation>Bem-vindo ao
Glimora!</translation>
    </message>
    <message>
        <source>Start with a Sample Case</source>
        <translation>Comece com um caso de exemplo</translation>
    </message>
</context>
<context>
    <name>GuideListModel</name>
    <message>
        <source>Midline</source>
        <translation>Linha média</translation>
    </message>
    <message>
        <source>Proportion Guide</source>
        <translation>Guia de proporção</translation>
    </message>
    <message>
        <source>Horizontal Line</source>
        <translation>Linha horizontal</translation>
    </message>
    <message>
        <source>Gingival Curve</source>
        <translation>Curva gengival</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Next</source>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Compartilhar</translation>
    </message>
</context>
<context>
    <name>LanguageCombobox</name>
    <message>
        <source>French</source>
        <translation>Francês</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russo</translation>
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
        <translation>Remover a versão anterior do Glimora?</translation>
    </message>
    <message>
        <source>Glimora now installs and updates itself per user. The older version in Program Files is no longer supported and cannot be updated:</source>
        <translation>Agora o Glimora é instalado e atualizado por usuário. A versão antiga em Program Files não é mais suportada e não pode ser atualizada:</translation>
    </message>
    <message>
        <source>This newer version is required and is already installed. Remove the old one now? Windows will ask for administrator permission.</source>
        <translation>Esta versão mais recente é necessária e já está instalada. Remover a antiga agora? O Windows pedirá permissão de administrador.</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Agora não</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>O e-mail não pode ficar vazio</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>A senha não pode ficar vazia</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Erro de conexão: verifique as configurações de rede e tente novamente.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Entrar</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>Endereço de e-mail</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Entrar</translation>
    </message>
    <message>
        <source>Forgot your password?</source>
        <translation>Esqueceu sua senha?</translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>Create a Free Account</source>
        <translation>Criar uma conta gratuita</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Entrar</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Verificar atualizações...</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
</context>
<context>
    <name>MainEditorPage</name>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Design</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>Auto-assist</source>
        <translation>Assistência automática</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personalizar</translation>
    </message>
    <message>
        <source>New design</source>
        <translation>Novo design</translation>
    </message>
    <message>
        <source>Copy of this design</source>
        <translation>Cópia deste design</translation>
    </message>
    <message>
        <source>Delete this design?</source>
        <translation>Excluir este design?</translation>
    </message>
    <message>
        <source>Rename design</source>
        <translation>Renomear design</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Modelos</translation>
    </message>
    <message>
        <source>Simulation Not Available</source>
        <translation>Simulação indisponível</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Case Saved in Newer Version</source>
        <translation>Caso salvo em uma versão mais recente</translation>
    </message>
    <message>
        <source>This case was saved in a newer version of Glimora.  Please update to version %1 and try again.</source>
        <translation>Este caso foi salvo em uma versão mais recente do Glimora.  Atualize para a versão %1 e tente novamente.</translation>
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
        <translation> menu de navegação</translation>
    </message>
    <message>
        <source>Scene failed to deserialize</source>
        <translation>Não foi possível ler a cena</translation>
    </message>
    <message>
        <source>Case open aborted so the original scene is not overwritten.</source>
        <translation>A abertura do caso foi cancelada para que a cena original não seja sobrescrita.</translation>
    </message>
    <message>
        <source>Case Deleted</source>
        <translation>Caso excluído</translation>
    </message>
    <message>
        <source>This case was deleted on another device.</source>
        <translation>Este caso foi excluído em outro dispositivo.</translation>
    </message>
    <message>
        <source>Case Not Saved</source>
        <translation>Caso não salvo</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Atualização necessária</translation>
    </message>
    <message>
        <source>Glimora %1 is no longer supported. Please update to version %2 or later, then log in again.</source>
        <translation>O Glimora %1 não é mais suportado. Atualize para a versão %2 ou posterior e entre novamente.</translation>
    </message>
    <message>
        <source>Synchronizing Case...</source>
        <translation>Sincronizando o caso...</translation>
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
        <translation>Sorriso frontal</translation>
    </message>
    <message>
        <source>Retracted</source>
        <translation>Com afastador</translation>
    </message>
</context>
<context>
    <name>NavigationMenu</name>
    <message>
        <source>Case Gallery</source>
        <translation>Galeria de casos</translation>
    </message>
    <message>
        <source>Patient Information</source>
        <translation>Informações do paciente</translation>
    </message>
    <message>
        <source>Face Setup</source>
        <translation>Configuração do rosto</translation>
    </message>
    <message>
        <source>Retracted Matching</source>
        <translation>Correspondência com afastador</translation>
    </message>
    <message>
        <source>Design Editor</source>
        <translation>Editor de design</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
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
        <translation>Não foi possível conectar</translation>
    </message>
    <message>
        <source>Please check your internet connection and try again.</source>
        <translation>Verifique sua conexão com a internet e tente novamente.</translation>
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
        <translation>%1% de %2</translation>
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
        <translation>Defina o contorno da mandíbula</translation>
    </message>
    <message>
        <source>Define right eye contour</source>
        <translation>Defina o contorno do olho direito</translation>
    </message>
    <message>
        <source>Define left eye contour</source>
        <translation>Defina o contorno do olho esquerdo</translation>
    </message>
    <message>
        <source>Define outer lip contour</source>
        <translation>Defina o contorno externo dos lábios</translation>
    </message>
</context>
<context>
    <name>RequiredFilesDialog</name>
    <message>
        <source>Downloading required files...</source>
        <translation>Baixando os arquivos necessários...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Arquivo</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Tentar novamente</translation>
    </message>
</context>
<context>
    <name>RetractedPhotoCalibration</name>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Viriz &amp; Retracted Matching</source>
        <translation>Correspondência Viriz e afastador</translation>
    </message>
    <message>
        <source>2. Position the line at the same two points, and use the slider to check the fit and adjust</source>
        <translation>2. Posicione a linha nos mesmos dois pontos e use o controle deslizante para verificar o encaixe e ajustar</translation>
    </message>
    <message>
        <source>1. Position the line at two incisal edge points which are also visible in the natural smiling photo</source>
        <translation>1. Posicione a linha em dois pontos da borda incisal que também apareçam na foto do sorriso natural</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceitar</translation>
    </message>
    <message>
        <source>Retracted Photo Missing</source>
        <translation>Foto com afastador ausente</translation>
    </message>
    <message>
        <source>Add a retracted photo to the case to match it with the smiling photo.</source>
        <translation>Adicione uma foto com afastador ao caso para combiná-la com a foto do sorriso.</translation>
    </message>
</context>
<context>
    <name>RotationCalibrationPage</name>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Face Setup &amp; Rotation</source>
        <translation>Configuração e rotação do rosto</translation>
    </message>
    <message>
        <source>%1°</source>
        <translation>%1°</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Pular</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Aceitar</translation>
    </message>
    <message>
        <source>Face Landmarks Not Found</source>
        <translation>Pontos do rosto não encontrados</translation>
    </message>
</context>
<context>
    <name>SampleCasesPopover</name>
    <message>
        <source>Download Sample</source>
        <translation>Baixar exemplo</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
    <message>
        <source>Glimora Account</source>
        <translation>Conta Glimora</translation>
    </message>
    <message>
        <source>Signed in as</source>
        <translation>Conectado como</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Case Storage</source>
        <translation>Armazenamento de casos</translation>
    </message>
    <message>
        <source>%1 / %2 cases</source>
        <translation>%1 / %2 casos</translation>
    </message>
    <message>
        <source>Interface Settings</source>
        <translation>Configurações da interface</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Presenter Mode (Display Touch/Mouse Points)</source>
        <translation>Modo apresentador (mostrar pontos de toque/mouse)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versão</translation>
    </message>
</context>
<context>
    <name>SignupDialog</name>
    <message>
        <source>Signup Successful</source>
        <translation>Cadastro concluído</translation>
    </message>
    <message>
        <source>You can now log in with your email: </source>
        <translation>Agora você pode entrar com seu e-mail: </translation>
    </message>
</context>
<context>
    <name>SimulationPanel</name>
    <message>
        <source>Selected Tooth</source>
        <translation>Dente selecionado</translation>
    </message>
    <message>
        <source>All Teeth</source>
        <translation>Todos os dentes</translation>
    </message>
    <message>
        <source>Whitening</source>
        <translation>Clareamento</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Realces</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Exposição</translation>
    </message>
    <message>
        <source>Smudge size</source>
        <translation>Tamanho do esfumado</translation>
    </message>
    <message>
        <source>Lip shadow</source>
        <translation>Sombra labial</translation>
    </message>
    <message>
        <source>Lip shadow size</source>
        <translation>Tamanho da sombra labial</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Redefinir</translation>
    </message>
</context>
<context>
    <name>SizeTile</name>
    <message>
        <source>Width</source>
        <translation>Largura</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Altura</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Proporção</translation>
    </message>
</context>
<context>
    <name>Step1Form</name>
    <message>
        <source>Create an Account</source>
        <translation>Criar uma conta</translation>
    </message>
    <message>
        <source>First Name can&apos;t be empty</source>
        <translation>O nome não pode ficar vazio</translation>
    </message>
    <message>
        <source>Last Name can&apos;t be empty</source>
        <translation>O sobrenome não pode ficar vazio</translation>
    </message>
    <message>
        <source>Country required</source>
        <translation>País obrigatório</translation>
    </message>
    <message>
        <source>Phone Number can&apos;t be empty</source>
        <translation>O número de telefone não pode ficar vazio</translation>
    </message>
    <message>
        <source>Email can&apos;t be empty</source>
        <translation>O e-mail não pode ficar vazio</translation>
    </message>
    <message>
        <source>Password can&apos;t be empty</source>
        <translation>A senha não pode ficar vazia</translation>
    </message>
    <message>
        <source>Password must be at least 8 characters long</source>
        <translation>A senha deve ter pelo menos 8 caracteres</translation>
    </message>
    <message>
        <source>Connection Error: Please check your network settings and try again.</source>
        <translation>Erro de conexão: verifique as configurações de rede e tente novamente.</translation>
    </message>
    <message>
        <source>Sign up to start learning for free today with our collection of sample cases.</source>
        <translation>Cadastre-se para começar a aprender gratuitamente hoje com nossa coleção de casos de exemplo.</translation>
    </message>
    <message>
        <source>first name</source>
        <translation>nome</translation>
    </message>
    <message>
        <source>last name</source>
        <translation>sobrenome</translation>
    </message>
    <message>
        <source>phone number</source>
        <translation>número de telefone</translation>
    </message>
    <message>
        <source>email</source>
        <translation>e-mail</translation>
    </message>
    <message>
        <source>password</source>
        <translation>senha</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Cadastrar-se</translation>
    </message>
</context>
<context>
    <name>SyncStatusIndicator</name>
    <message>
        <source>Online</source>
        <translation>On-line</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Off-line</translation>
    </message>
</context>
<context>
    <name>TemplateBrowser</name>
    <message>
        <source>Explore the collection</source>
        <translation>Explorar a coleção</translation>
    </message>
    <message>
        <source>Find a partner lab</source>
        <translation>Encontrar um laboratório parceiro</translation>
    </message>
    <message>
        <source>Collections</source>
        <translation>Coleções</translation>
    </message>
    <message>
        <source>Smile templates</source>
        <translation>Modelos de sorriso</translation>
    </message>
</context>
<context>
    <name>ToothPicker</name>
    <message>
        <source>Which tooth is this?</source>
        <translation>Que dente é este?</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>You&apos;re up to date</source>
        <translation>Você está atualizado</translation>
    </message>
    <message>
        <source>Version %1 is available</source>
        <translation>A versão %1 está disponível</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Baixando a atualização…</translation>
    </message>
    <message>
        <source>Update ready to install</source>
        <translation>Atualização pronta para instalar</translation>
    </message>
    <message>
        <source>Update failed</source>
        <translation>Falha na atualização</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Verificando atualizações...</translation>
    </message>
    <message>
        <source>Glimora %1 is the latest version.</source>
        <translation>O Glimora %1 é a versão mais recente.</translation>
    </message>
    <message>
        <source>Download size: %1</source>
        <translation>Tamanho do download: %1</translation>
    </message>
    <message>
        <source>You have %1. %2</source>
        <translation>Você tem a versão %1. %2</translation>
    </message>
    <message>
        <source>Version %1 has been downloaded. Restart Glimora to install it.</source>
        <translation>A versão %1 foi baixada. Reinicie o Glimora para instalá-la.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Mais tarde</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Baixar e instalar</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar agora</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>UpdateReadyBanner</name>
    <message>
        <source>Version %1 is ready. Restart to install.</source>
        <translation>A versão %1 está pronta. Reinicie para instalar.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Mais tarde</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar agora</translation>
    </message>
</context>
<context>
    <name>UserMessageDialog</name>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>VariationBar</name>
    <message>
        <source>Rename</source>
        <translation>Renomear</translation>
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
