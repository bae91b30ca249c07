// The records of the small interactive elements: labels, control points, buttons and the loupe.

#include "serialization/SceneRecords.h"

#include "render/VellumLogging.h"
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Sprite.h"
#include "serialization/RecordSupport.h"
#include "tools/MagnifierLoupe.h"
#include "tools/ManipButton.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <QBinaryJson>
#include <QJsonObject>

namespace LibVellum {

template <class Archive>
void save(Archive &archive, const BasicText &label)
{
    // The portable binary archive stores no names, only values in order, so the order and integer
    // widths here must match the load below. The names matter to the JSON archive.
    archive(cereal::base_class<Sprite>(&label),
            cereal::make_nvp("TextString", label.textString().toStdString()),
            cereal::make_nvp("TextSize", qint32(label.textSize())),
            cereal::make_nvp("TextDPI", label.textDpi()));
}

template <class Archive>
void load(Archive &archive, BasicText &label)
{
    // The values are read into locals because the label takes text, size and resolution together
    // in one setText call.
    std::string text;
    qint32 size = 0;
    qint32 dpi = 0;
    archive(cereal::base_class<Sprite>(&label), cereal::make_nvp("TextString", text),
            cereal::make_nvp("TextSize", size), cereal::make_nvp("TextDPI", dpi));
    label.setText(QString::fromStdString(text), quint32(size), dpi);
}

// The integer types differ from the BasicText record: the resolution is written unsigned here and
// cast back to signed on loading. The two records are not interchangeable.
template <class Archive, std::same_as<BasicTextVersioned> Label>
void save(Archive &archive, const Label &label)
{
    archive(cereal::base_class<Sprite>(&label),
            cereal::make_nvp("TextString", label.textString().toStdString()),
            cereal::make_nvp("TextSize", label.textSize()),
            cereal::make_nvp("TextDPI", quint32(label.textDpi())));
}

// The stored image is the text as some earlier session painted it; the label paints it again.
template <class Archive, std::same_as<BasicTextVersioned> Label>
void load(Archive &archive, Label &label)
{
    std::string text;
    quint32 size = 0;
    quint32 dpi = 0;
    archive(cereal::base_class<Sprite>(&label), cereal::make_nvp("TextString", text),
            cereal::make_nvp("TextSize", size), cereal::make_nvp("TextDPI", dpi));
    label.setText(QString::fromStdString(text), size, qint32(dpi));
    // Must follow the archive call, so that white replaces any colour the base record brought in.
    label.setColor(Color4ub::White);
    label.forgetRendering();
}

template <class Archive>
void save(Archive &archive, const ControlPoint &point)
{
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", qint32(point.userData())),
            cereal::make_nvp("AllowMagnifier", point.allowsMagnifier()));
}

template <class Archive>
void load(Archive &archive, ControlPoint &point)
{
    // The initial values are only placeholders: cereal either overwrites them or throws, so they
    // are not defaults for a record that lacks the fields.
    qint32 userData = 0;
    bool allowMagnifier = true;
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("AllowMagnifier", allowMagnifier));
    point.setUserData(userData);
    point.setAllowMagnifier(allowMagnifier);
}

// The same_as constraint admits this exact class only. Without it, RulerDimensionControlPoint,
// which derives from it, would match this function as well as its own versioned one, and cereal
// rejects a type with more than one output function.
template <class Archive, std::same_as<ControlPointVersioned> Point>
void save(Archive &archive, const Point &point)
{
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", qint32(point.userData())),
            cereal::make_nvp("AllowMagnifier", point.allowsMagnifier()));
}

template <class Archive, std::same_as<ControlPointVersioned> Point>
void load(Archive &archive, Point &point)
{
    qint32 userData = 0;
    bool allowMagnifier = true;
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("AllowMagnifier", allowMagnifier));
    point.setUserData(userData);
    point.setAllowMagnifier(allowMagnifier);
}

// The unnamed version parameter is what makes cereal write a class version for this type. Its
// value is not used; the record is the version followed by the base class record.
template <class Archive>
void save(Archive &archive, const RulerDimensionControlPoint &point, std::uint32_t)
{
    archive(cereal::base_class<ControlPointVersioned>(&point));
}

template <class Archive>
void load(Archive &archive, RulerDimensionControlPoint &point, std::uint32_t)
{
    archive(cereal::base_class<ControlPointVersioned>(&point));
}

// The states travel as binary JSON inside a std::string. Its length is passed explicitly, so zero
// bytes within the data do not cut it short.
template <class Archive, std::same_as<ManipButton> Button>
void save(Archive &archive, const Button &button, std::uint32_t)
{
    const QJsonDocument states = button.statesToJson();
    // qCDebug evaluates its stream arguments only while the category is enabled, so the indented
    // text is normally not built for nothing.
    qCDebug(lcVellum).noquote().nospace() << "serialized button: " << states.toJson(QJsonDocument::Indented);
    const QByteArray bytes = QBinaryJson::toBinaryData(states);
    archive(cereal::base_class<Sprite>(&button), cereal::make_nvp("UserData", qint32(button.userData())),
            cereal::make_nvp("IsToggleButton", button.isToggleButton()),
            cereal::make_nvp("buttonUncheckedTexture", button.uncheckedTexturePath().toStdString()),
            cereal::make_nvp("buttonCheckedTexture", button.checkedTexturePath().toStdString()),
            cereal::make_nvp("states", std::string(bytes.constData(), size_t(bytes.size()))));
}

namespace {

// Button images come only from our own resources; any other stored path is refused.
bool isResourcePath(const QString &path)
{
    // ":/buttons/on.png" passes; "C:/on.png", "qrc:/on.png" and an empty path are refused and
    // logged.
    if (path.startsWith(QLatin1String(":/")))
        return true;
    qCWarning(lcVellum) << "Refused the button image" << path << "outside the resources";
    return false;
}

} // namespace

// The images themselves are not loaded again: the button keeps the texture of its construction.
// Damaged state bytes add nothing.
template <class Archive, std::same_as<ManipButton> Button>
void load(Archive &archive, Button &button, std::uint32_t)
{
    qint32 userData = 0;
    std::string unchecked;
    std::string checked;
    std::string states;
    // The base record and the toggle flag go straight into the button, while the paths and states
    // wait in locals until they are checked. If the archive throws midway, the button may already
    // be partly changed.
    archive(cereal::base_class<Sprite>(&button), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("IsToggleButton", button.m_toggleButton),
            cereal::make_nvp("buttonUncheckedTexture", unchecked),
            cereal::make_nvp("buttonCheckedTexture", checked), cereal::make_nvp("states", states));
    button.m_userData = userData;
    // A refused path leaves the button with the one it already had.
    if (const QString path = QString::fromStdString(unchecked); isResourcePath(path))
        button.m_uncheckedTexturePath = path;
    if (const QString path = QString::fromStdString(checked); isResourcePath(path))
        button.m_checkedTexturePath = path;

    // With Validate, damaged bytes give a null document; its object is empty, the loop does not
    // run and the states stay untouched.
    const QJsonDocument stored = QBinaryJson::fromBinaryData(
        QByteArray(states.data(), qsizetype(states.size())), QBinaryJson::Validate);
    QJsonObject accepted;
    const QJsonObject entries = stored.object();
    // Each entry is judged alone: of {"a": ":/x.png", "b": "C:/y.png"} only "a" survives. A number
    // turns into text such as "5" and an object into an empty string, so neither passes.
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        if (isResourcePath(entry.value().toVariant().toString()))
            accepted.insert(entry.key(), entry.value());
    }
    if (!accepted.isEmpty())
        button.setStatesFromJson(QJsonDocument(accepted));
}

// A loupe is editing state: it never writes anything of itself.
template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void save(Archive &archive, const Loupe &loupe)
{
    // The load below reads all its parts unconditionally, so it fits only a record written past
    // this check.
    if (!loupe.tracksModifications())
        return;
    archive(cereal::base_class<Sprite>(&loupe), cereal::make_nvp("ViewingScenePos", loupe.m_magnifiedPoint),
            cereal::make_nvp("ZoomFactor", loupe.m_zoomFactor));
}

template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void load(Archive &archive, Loupe &loupe)
{
    archive(cereal::base_class<Sprite>(&loupe), cereal::make_nvp("ViewingScenePos", loupe.m_magnifiedPoint),
            cereal::make_nvp("ZoomFactor", loupe.m_zoomFactor));
}

// The templates are defined in this source file, so other units can link to them only through
// these instantiations. Records whose functions take a version need the versioned macro.
VELLUM_INSTANTIATE_RECORD(BasicText);
VELLUM_INSTANTIATE_RECORD(BasicTextVersioned);
VELLUM_INSTANTIATE_RECORD(ControlPoint);
VELLUM_INSTANTIATE_RECORD(ControlPointVersioned);
VELLUM_INSTANTIATE_VERSIONED_RECORD(RulerDimensionControlPoint);
VELLUM_INSTANTIATE_VERSIONED_RECORD(ManipButton);
VELLUM_INSTANTIATE_RECORD(MagnifierLoupe);

} // namespace LibVellum

// Registration lets cereal save and load these types through base class pointers. The class name
// given here is written to the file, so renaming a class or its namespace makes existing scenes
// unreadable unless the old name is kept. The archive headers must be included before these lines,
// as cereal binds each type to the archives known at this point.
CEREAL_REGISTER_TYPE(LibVellum::BasicText)
CEREAL_REGISTER_TYPE(LibVellum::BasicTextVersioned)
CEREAL_REGISTER_TYPE(LibVellum::ControlPoint)
CEREAL_REGISTER_TYPE(LibVellum::ControlPointVersioned)
CEREAL_REGISTER_TYPE(LibVellum::RulerDimensionControlPoint)
CEREAL_REGISTER_TYPE(LibVellum::ManipButton)
CEREAL_REGISTER_TYPE(LibVellum::MagnifierLoupe)

CEREAL_REGISTER_DYNAMIC_INIT(control_records)
