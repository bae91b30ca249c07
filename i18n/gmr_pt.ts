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
        <source>Done</source>
        <translation>Concluído</translation>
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
        <source>Next</source>
        <translation>Avançar</translation>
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
        <source>Next</source>
        <translation>Avançar</translation>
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
        <source>Next</source>
        <translation>Avançar</translation>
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
</TS>
