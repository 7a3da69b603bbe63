/*
 * Drives one scanner at a time through libsane. open reads which modes, sources and resolutions
 * the device has and keeps its own words for them; configure sets these; each scanPage then reads
 * one page, frame by frame, into a picture. So the order is open, configure, then scanPage until
 * it gives something other than Page. m_batchOpen marks a sane_start that no sane_cancel has ended
 * yet. cancel works through two atomics, the flag and the handle, apart from the plain fields the
 * other methods use.
 */
#include "data/scan/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

SANE_Handle handleOf(void *handle) { return static_cast<SANE_Handle>(handle); }

QString statusText(SANE_Status status) { return QString::fromUtf8(sane_strstatus(status)); }

// The first of the choices whose text holds one of the words, ignoring case.
QString choiceWith(const QStringList &choices, std::initializer_list<const char *> words,
                   std::initializer_list<const char *> without = {})
{
    // The order of the device's choices decides, not the order of the words. With "ADF Duplex" and
    // "ADF" on offer, the word "adf" and "duplex" excluded, the first is passed over and "ADF" is
    // returned. An empty string means no match, and setString then sets nothing.
    for (const QString &choice : choices) {
        const bool excluded = std::any_of(without.begin(), without.end(), [&](const char *word) {
            return choice.contains(QLatin1String(word), Qt::CaseInsensitive);
        });
        if (excluded)
            continue;
        for (const char *word : words) {
            if (choice.contains(QLatin1String(word), Qt::CaseInsensitive))
                return choice;
        }
    }
    return QString();
}

// SANE_TYPE_FIXED holds 16 fraction bits, so the word 19660800 stands for 300.0. Other types hold
// the plain integer.
double numberOf(const SANE_Option_Descriptor *descriptor, SANE_Word word)
{
    return descriptor->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// Samples of one frame into the picture: grey, colour, or one colour
// channel of a three-pass scan.
void addFrame(QImage &image, const SANE_Parameters &parameters, const QByteArray &data)
{
    const int width = parameters.pixels_per_line;
    // Counted from the bytes that came, because parameters.lines is -1 when the device does not
    // know the length beforehand. An incomplete last line is dropped: 1000 bytes at 300 a line
    // make 3 rows.
    const int height = parameters.bytes_per_line > 0 ? int(data.size() / parameters.bytes_per_line) : 0;
    if (width <= 0 || height <= 0)
        return;
    const bool grey = parameters.format == SANE_FRAME_GRAY;
    // The first frame makes the picture. In a three-pass scan the next frames, if no taller, write
    // their channel into the same one; the black fill leaves 0 in the channels still to come.
    if (image.isNull() || image.height() < height) {
        QImage fresh(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        fresh.fill(grey ? Qt::white : Qt::black);
        image = fresh;
    }
    const int channel = parameters.format == SANE_FRAME_RED     ? 0
                        : parameters.format == SANE_FRAME_GREEN ? 1
                        : parameters.format == SANE_FRAME_BLUE  ? 2
                                                                : -1;
    for (int y = 0; y < height; ++y) {
        // Each row starts at a multiple of bytes_per_line, which may be more than the samples
        // need. The qsizetype cast keeps the offset of a large page from overflowing an int.
        const auto *in = reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * parameters.bytes_per_line;
        uchar *out = image.scanLine(y);
        const int samples = parameters.format == SANE_FRAME_RGB ? 3 : 1;
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < samples; ++s) {
                // i counts samples within the line, whatever their size. At 1 bit, sample 10 lies
                // in byte 1 under the mask 0x20. At 16 bits the high byte is kept, so 0xABCD
                // becomes 0xAB.
                const int i = x * samples + s;
                uchar value = 0;
                if (parameters.depth == 1) // SANE: a set bit is black
                    value = (in[i / 8] & (0x80 >> (i % 8))) ? 0 : 255;
                else if (parameters.depth == 16)
                    value = uchar(reinterpret_cast<const quint16 *>(in)[i] >> 8);
                else
                    value = in[i];
                // A grey picture has one byte per pixel, the others three. In a three-pass scan
                // the green sample of x = 5 goes to byte 16, and bytes 15 and 17 are left to the
                // red and blue frames.
                if (grey)
                    out[x] = value;
                else if (channel >= 0)
                    out[x * 3 + channel] = value;
                else
                    out[x * 3 + s] = value;
            }
        }
    }
}

} // namespace

SaneScanner::SaneScanner() = default;

SaneScanner::~SaneScanner()
{
    // The device has to be closed before sane_exit, which ends the library for the whole process
    // and is called only if sane_init succeeded.
    close();
    if (m_started)
        sane_exit();
}

void SaneScanner::start()
{
    if (m_started)
        return;
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        throw Unavailable(statusText(status).toStdString());
    // Set only after success, so a failed start is tried again by the next call of devices or
    // open.
    m_started = true;
}

QList<Scanner::Device> SaneScanner::devices()
{
    start();
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        throw Unavailable(statusText(status).toStdString());
    // SANE owns the list, which ends with a null pointer and holds only until the next
    // sane_get_devices or sane_exit. The strings are therefore copied. The name is what open
    // takes; the label is made of vendor and model.
    QList<Device> found;
    for (int i = 0; list && list[i]; ++i) {
        const QString label =
            QStringLiteral("%1 %2").arg(QString::fromUtf8(list[i]->vendor), QString::fromUtf8(list[i]->model));
        found.append({QString::fromUtf8(list[i]->name), label.trimmed()});
    }
    return found;
}

Scanner::Capabilities SaneScanner::open(const QString &device)
{
    // A device still open from before is given back first, so a failed open leaves no device open.
    close();
    start();
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(device.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        throw Failure(statusText(status).toStdString());
    m_handle = handle;
    m_cancelHandle = handle;

    Capabilities capabilities;
    const QStringList modes = stringChoices(option(SANE_NAME_SCAN_MODE));
    m_colourMode = choiceWith(modes, {"color", "colour"});
    m_greyMode = choiceWith(modes, {"gray", "grey"});
    // No list of modes means the device gives no choice, so both are offered. The mode strings
    // stay empty then, and configure leaves the mode alone.
    capabilities.colour = modes.isEmpty() || !m_colourMode.isEmpty();
    capabilities.grey = modes.isEmpty() || !m_greyMode.isEmpty();

    const QStringList sources = stringChoices(option(SANE_NAME_SCAN_SOURCE));
    m_duplexSource = choiceWith(sources, {"duplex"});
    // "duplex" is excluded so that a source such as "ADF Duplex" is not taken for the one-sided
    // feeder.
    m_feederSource = choiceWith(sources, {"adf", "feeder", "document"}, {"duplex"});
    m_glassSource = choiceWith(sources, {"flatbed", "glass", "normal"});
    capabilities.glass = sources.isEmpty() || !m_glassSource.isEmpty();
    capabilities.feeder = !m_feederSource.isEmpty() || !m_duplexSource.isEmpty();
    // Devices offer two-sided scanning either as a source or as a switch of its own; one of them
    // is enough.
    capabilities.duplex = !m_duplexSource.isEmpty() || option("duplex") >= 0;

    const int resolution = option(SANE_NAME_SCAN_RESOLUTION);
    if (resolution >= 0) {
        const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), resolution);
        const QList<int> usual{75, 100, 150, 200, 300, 400, 600};
        // A range is cut down to the usual values inside it: 50 to 250 gives 75, 100, 150 and 200.
        if (descriptor->constraint_type == SANE_CONSTRAINT_RANGE) {
            const double low = numberOf(descriptor, descriptor->constraint.range->min);
            const double high = numberOf(descriptor, descriptor->constraint.range->max);
            for (int dpi : usual) {
                if (dpi >= low && dpi <= high)
                    capabilities.resolutions.append(dpi);
            }
        } else if (descriptor->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word *words = descriptor->constraint.word_list;
            // The first word of a SANE word list is the number of values after it, so counting
            // starts at 1. The list 3, 100, 300, 1200 gives 100 and 300.
            for (int i = 1; i <= words[0]; ++i) {
                const int dpi = int(numberOf(descriptor, words[i]));
                if (dpi >= 75 && dpi <= 600)
                    capabilities.resolutions.append(dpi);
            }
            std::sort(capabilities.resolutions.begin(), capabilities.resolutions.end());
        }
    }
    // Reached when the device has no resolution option or none of its values fits; callers get at
    // least one entry in any case.
    if (capabilities.resolutions.isEmpty())
        capabilities.resolutions.append(300);
    return capabilities;
}

int SaneScanner::option(const char *name) const
{
    if (!m_handle)
        return -1;
    // Option 0 holds the number of options, so the search starts at 1 and ends at the first null
    // descriptor. An inactive or read-only option counts as absent. Setting one option can switch
    // others on or off, so indexes are looked up anew for each use.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), i);
        if (!descriptor)
            return -1;
        if (descriptor->name && std::strcmp(descriptor->name, name) == 0 && SANE_OPTION_IS_ACTIVE(descriptor->cap)
            && SANE_OPTION_IS_SETTABLE(descriptor->cap))
            return i;
    }
}

QStringList SaneScanner::stringChoices(int index) const
{
    QStringList choices;
    if (index < 0)
        return choices;
    const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), index);
    // An option that is no string list gives the same empty result as a missing one. open reads
    // that as "no choice to make".
    if (descriptor->type != SANE_TYPE_STRING || descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return choices;
    for (const SANE_String_Const *value = descriptor->constraint.string_list; *value; ++value)
        choices.append(QString::fromUtf8(*value));
    return choices;
}

void SaneScanner::setString(int index, const QString &value)
{
    if (index < 0 || value.isEmpty())
        return;
    const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), index);
    QByteArray text = value.toUtf8();
    // A SANE string option passes a buffer of descriptor->size bytes, terminating zero included,
    // and the backend may write back into it. "Gray" with size 32 becomes 32 bytes; the text
    // itself is never cut, so with size 4 it takes 5.
    text.resize(std::max<qsizetype>(descriptor->size, text.size() + 1), '\0');
    sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
}

void SaneScanner::setNumber(int index, double value)
{
    if (index < 0)
        return;
    const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), index);
    // The option's type decides the coding: 300 is sent as 19660800 to a fixed-point option and as
    // 300 to an integer one.
    SANE_Word word = descriptor->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(value);
    sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_VALUE, &word, nullptr);
}

void SaneScanner::setBool(int index, bool value)
{
    if (index < 0)
        return;
    SANE_Bool word = value ? SANE_TRUE : SANE_FALSE;
    sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_VALUE, &word, nullptr);
}

void SaneScanner::configure(const Settings &settings)
{
    if (!m_handle)
        throw Failure("no device open");
    // A new command: a cancel of the one before no longer counts.
    m_cancelled = false;
    // The last feeder batch may still be running. It must be ended before options are set, as SANE
    // does not take new settings in the middle of a scan.
    if (m_batchOpen) {
        sane_cancel(handleOf(m_handle));
        m_batchOpen = false;
    }
    // The source first: a device may offer other modes and resolutions for
    // its feeder.
    const int source = option(SANE_NAME_SCAN_SOURCE);
    // The duplex source is preferred for two-sided scans; without one the plain feeder is chosen
    // and the duplex switch below does the rest.
    if (settings.feeder && settings.duplex && !m_duplexSource.isEmpty())
        setString(source, m_duplexSource);
    else if (settings.feeder && !m_feederSource.isEmpty())
        setString(source, m_feederSource);
    else if (!settings.feeder)
        setString(source, m_glassSource);
    // Set to false as well, so the switch does not stay on from an earlier two-sided scan.
    setBool(option("duplex"), settings.feeder && settings.duplex);
    setString(option(SANE_NAME_SCAN_MODE), settings.colour ? m_colourMode : m_greyMode);
    // Eight bits give one byte per sample. It comes after the mode, since a device may have the
    // depth option active only in some modes.
    setNumber(option(SANE_NAME_BIT_DEPTH), 8);
    setNumber(option(SANE_NAME_SCAN_RESOLUTION), settings.resolution);
    m_resolution = settings.resolution;
    // The whole area the device has, at most an A4 sheet.
    for (const auto &[name, millimetres] : {std::pair{SANE_NAME_SCAN_BR_X, 210.0}, {SANE_NAME_SCAN_BR_Y, 297.0}}) {
        const int index = option(name);
        if (index < 0)
            continue;
        const SANE_Option_Descriptor *descriptor = sane_get_option_descriptor(handleOf(m_handle), index);
        // Only limits in millimetres can be compared with the sheet; an area in pixels stays as it
        // is. A glass 216 mm wide is set to 210, one of 150 mm to 150.
        if (descriptor->constraint_type == SANE_CONSTRAINT_RANGE && descriptor->unit == SANE_UNIT_MM)
            setNumber(index, std::min(millimetres, numberOf(descriptor, descriptor->constraint.range->max)));
    }
}

std::optional<Scanner::Outcome> SaneScanner::stopUnlessGood(int status)
{
    // Read once, since cancel may set it at any moment and both tests below must see the same
    // value. It outweighs the status: an error that comes along with a cancel counts as Cancelled,
    // not as Failure.
    const bool cancelled = m_cancelled;
    if (status == SANE_STATUS_GOOD && !cancelled)
        return std::nullopt;
    sane_cancel(handleOf(m_handle));
    m_batchOpen = false;
    if (status == SANE_STATUS_CANCELLED || cancelled)
        return Outcome::Cancelled;
    throw Failure(statusText(SANE_Status(status)).toStdString());
}

Scanner::Outcome SaneScanner::scanPage(QImage *page, const PageProgress &progress)
{
    if (!m_handle)
        throw Failure("no device open");
    // Catches a cancel that came after configure, before the device starts to move. *page is
    // written only when the outcome is Page.
    if (m_cancelled)
        return Outcome::Cancelled;
    QImage image;
    qint64 done = 0;
    for (;;) {
        SANE_Status status = sane_start(handleOf(m_handle));
        m_batchOpen = true;
        // An empty feeder is the regular end of a batch. It is tested before stopUnlessGood, which
        // would throw it as a Failure.
        if (status == SANE_STATUS_NO_DOCS) {
            sane_cancel(handleOf(m_handle));
            m_batchOpen = false;
            return Outcome::NoMorePages;
        }
        if (const std::optional<Outcome> stopped = stopUnlessGood(status))
            return *stopped;
        SANE_Parameters parameters{};
        sane_get_parameters(handleOf(m_handle), &parameters);
        // A three-pass scan delivers red, green and blue as separate frames, so the page has three
        // times the bytes of one frame: 100 lines of 300 bytes make 90000. With an unknown length
        // total is 0.
        const qint64 frames = parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB ? 1 : 3;
        const qint64 total = parameters.lines > 0 ? qint64(parameters.lines) * parameters.bytes_per_line * frames : 0;
        QByteArray data;
        if (parameters.lines > 0)
            data.reserve(qsizetype(parameters.lines) * parameters.bytes_per_line);
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        for (;;) {
            SANE_Int length = 0;
            status = sane_read(handleOf(m_handle), reinterpret_cast<SANE_Byte *>(buffer.data()),
                               SANE_Int(buffer.size()), &length);
            // The end of this frame, not of the page. EOF is not GOOD, so it too must be caught
            // before stopUnlessGood.
            if (status == SANE_STATUS_EOF)
                break;
            if (const std::optional<Outcome> stopped = stopUnlessGood(status))
                return *stopped;
            data.append(buffer.constData(), length);
            done += length;
            if (progress)
                progress(done, total);
        }
        addFrame(image, parameters, data);
        // Without last_frame the outer loop calls sane_start again for the next colour. After the
        // last one the batch stays open, so the next scanPage goes on with the next sheet.
        if (parameters.last_frame)
            break;
    }
    if (image.isNull())
        throw Failure("empty page");
    // Dots per inch into dots per metre, rounded: 150 / 0.0254 is 5905.51 and gives 5906, where
    // plain truncation would give 5905.
    const int dotsPerMeter = int(m_resolution / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    *page = image;
    return Outcome::Page;
}

void SaneScanner::cancel()
{
    // The flag is set before sane_cancel, so stopUnlessGood finds it whatever status the
    // broken-off call returns. With no device open only the flag is set, and the next configure
    // clears it.
    m_cancelled = true;
    if (void *handle = m_cancelHandle.load())
        sane_cancel(handleOf(handle));
}

void SaneScanner::close()
{
    if (!m_handle)
        return;
    // Emptied before the device is closed, so that a later cancel finds no handle. A second close
    // returns at the test above.
    m_cancelHandle = nullptr;
    if (m_batchOpen)
        sane_cancel(handleOf(m_handle));
    m_batchOpen = false;
    sane_close(handleOf(m_handle));
    m_handle = nullptr;
}
