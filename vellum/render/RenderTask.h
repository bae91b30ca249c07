#pragma once

#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace LibVellum {

// Work that needs the canvas's GL context, queued on the canvas and run inside the next frame
// after the scene is drawn: image and STL exports, the machine-learning image set and the
// re-fit of a tooth's simulation texture. The canvas reports every task back when it has run.
class RenderTask
{
public:
    RenderTask() = default;
    RenderTask(const RenderTask &) = default;
    RenderTask &operator=(const RenderTask &) = default;
    virtual ~RenderTask() = default;

    enum Type {
        RefitSimulationTexture = 3,
        MachineLearningPackage = 4,
        Export = 5,
    };

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // For exports: "stl", or the image format name.
    QString format() const { return m_format; }
    void setFormat(const QString &format) { m_format = format; }
    // In pixels; invalid (-1 x -1) until set.
    QSizeF size() const { return m_size; }
    void setOutputSize(const QSizeF &size) { m_size = size; }
    // The output file, or the output folder of the machine-learning image set.
    QString outputPath() const { return m_outputPath; }
    void setOutputPath(const QString &path) { m_outputPath = path; }
    float scale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }
    int elementId() const { return m_elementId; }
    void setElementId(int id) { m_elementId = id; }
    QStringList options() const { return m_options; }
    void addOption(const QString &option) { m_options.append(option); }
    // False once a file of the task could not be opened, written or saved.
    bool result() const { return m_result; }
    void setResult(bool result) { m_result = result; }

private:
    int m_type = 0;
    QString m_format;
    QSizeF m_size{-1.0, -1.0};
    QString m_outputPath;
    float m_scale = 1.0f;
    int m_elementId = 0;
    QStringList m_options;
    bool m_result = true;
};

} // namespace LibVellum

Q_DECLARE_METATYPE(LibVellum::RenderTask)
