// The "Colors" page of the settings window: the four colours of a message window, each chosen
// by a click on its swatch.
#include "settings/SettingsPages.h"

#include "platform/DialogRunner.h"
#include "platform/legacyText.h"
#include "settings/yourData.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// A swatch's inside, drawn in its colour.
void paintSwatch(QLabel *swatch, qint32 value)
{
    // Sets only the Window role. The swatch shows it because autoFillBackground is turned on in
    // the constructor.
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, legacy::colorFromLegacy(value));
    swatch->setPalette(pal);
}
} // namespace

// Builds the four clickable swatches with their captions and the reset button. The starting
// colours are replaced as soon as load runs.
ColorsPage::ColorsPage(bool &loadingSettings) : SettingsPage(loadingSettings)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Click on a color to change it")));
    auto *frame = new QGroupBox(QStringLiteral("Message Colors"));
    auto *grid = new QGridLayout(frame);
    const QString captions[4] = {
        QStringLiteral("\"Regular\" message color:"), QStringLiteral("\"Regular\" message text color:"),
        QStringLiteral("\"Urgent\" message color:"), QStringLiteral("\"Urgent\" message text color:")};
    for (int i = 0; i < 4; ++i) {
        auto *swatch = new QLabel;
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        swatch->setLineWidth(1);
        swatch->setAutoFillBackground(true);
        swatch->setFixedSize(40, 20);
        swatch->setCursor(Qt::PointingHandCursor);
        // The position i ties together the swatch, its caption and m_colors[i]: 0 and 1 are the
        // regular message and its text, 2 and 3 the urgent ones.
        color[i] = swatch;
        grid->addWidget(new QLabel(captions[i]), i, 0);
        grid->addWidget(swatch, i, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(frame);
    cmdSetDefaults = new QPushButton(QStringLiteral("Reset Default Colors"));
    cmdSetDefaults->setAutoDefault(false);
    layout->addWidget(cmdSetDefaults, 0, Qt::AlignLeft);
    layout->addWidget(new QLabel(QStringLiteral("* Colors are best viewed in 32-bit True Color.")));
    layout->addStretch();
    setColorValue(0, 14201087);
    // The starting text colour comes from the system's window-text colour, while
    // cmdSetDefaults_Click uses 0 for the same swatch.
    setColorValue(1, legacy::systemColorNumber(legacy::WindowText));
    setColorValue(2, 255);
    setColorValue(3, 16777215);
    connectRules();
}

void ColorsPage::connectRules()
{
    for (QLabel *swatch : color)
        watch(swatch);
    connect(cmdSetDefaults, &QPushButton::clicked, this, &ColorsPage::cmdSetDefaults_Click);
}

// Returns true only when watched is one of the four swatches, and opens the colour dialog for that
// swatch.
bool ColorsPage::clicked(QObject *watched)
{
    for (int i = 0; i < 4; ++i)
        if (watched == color[i]) {
            color_Click(i);
            return true;
        }
    return false;
}

// Every colour change goes through here, so m_colors and the painted swatch stay in step and save
// writes exactly what is shown.
void ColorsPage::setColorValue(int index, qint32 value)
{
    m_colors[index] = value;
    paintSwatch(color[index], value);
}

void ColorsPage::color_Click(int index)
{
    // The dialog opens on the swatch's current colour, converted from the stored number.
    QColorDialog dialog(legacy::colorFromLegacy(m_colors[index]));
    if (runDialog(&dialog, QStringLiteral("color")) != QDialog::Accepted)
        return; // cancelled: the swatch keeps its colour
    const QColor chosen = dialog.currentColor();
    // An invalid colour from an accepted dialog leaves the stored value and the swatch unchanged.
    if (chosen.isValid())
        setColorValue(index, legacy::legacyFromColor(chosen));
}

// Resets only the page. Nothing reaches yourData until save runs.
void ColorsPage::cmdSetDefaults_Click()
{
    setColorValue(0, 14201087);
    setColorValue(1, 0);
    setColorValue(2, 255);
    setColorValue(3, 16777215);
}

// Each of the four stored colours goes through setColorValue, so the swatches repaint as they
// load.
void ColorsPage::load(const yourData &data)
{
    for (int i = 0; i < 4; ++i)
        setColorValue(i, data.windowColors[i]);
}

void ColorsPage::save(yourData &data) const
{
    for (int i = 0; i < 4; ++i)
        data.windowColors[i] = m_colors[i];
}
