/*
 * Builds two groups of controls from the families and the chain count, then reads the ticked ones
 * back as a DrawSelection. The link between control and data is position alone: the button at
 * index k stands for families_[k], and the box at index k for chain k + 1. The constructor fills
 * both lists in that order and Selection() relies on it. Each toggle of a chain box re-evaluates
 * whether OK can be pressed.
 */
#include "dialogs/SampleChoiceDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallymere
{

SampleChoiceDialog::SampleChoiceDialog(const std::vector<DrawFamily>& families, int chainCount,
                                         const DrawSelection& proposed, QWidget* parent)
    : QDialog(parent), families_(families)
{
    setWindowTitle(QStringLiteral("Choose the samples"));
    auto* layout = new QVBoxLayout(this);

    auto* familyBox = new QGroupBox(QStringLiteral("Variables"), this);
    auto* familyLayout = new QVBoxLayout(familyBox);
    for (const DrawFamily& family : families_) {
        auto* button = new QRadioButton(
            QStringLiteral("%1 (%2)").arg(QString::fromStdString(family.name)).arg(family.size),
            familyBox);
        // The buttons share familyBox as parent, so Qt makes them exclusive and ticking one clears
        // the others. If no family bears the proposed name, none starts ticked.
        button->setChecked(family.name == proposed.family);
        familyLayout->addWidget(button);
        FamilyButtons.push_back(button);
    }
    layout->addWidget(familyBox);

    auto* chainBox = new QGroupBox(QStringLiteral("Chains"), this);
    auto* chainLayout = new QVBoxLayout(chainBox);
    for (int chain = 1; chain <= chainCount; ++chain) {
        auto* box = new QCheckBox(QStringLiteral("Chain %1").arg(chain), chainBox);
        // An empty chain list in the proposal means all chains, not none.
        const bool proposedChain =
            proposed.chains.empty() || std::find(proposed.chains.begin(), proposed.chains.end(),
                                                 chain) != proposed.chains.end();
        box->setChecked(proposedChain);
        // Connected after setChecked, because UpdateOkButton uses okButton_, which is still null
        // while the boxes are being made.
        connect(box, &QCheckBox::toggled, this, &SampleChoiceDialog::UpdateOkButton);
        chainLayout->addWidget(box);
        ChainBoxes.push_back(box);
    }
    layout->addWidget(chainBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    // The initial ticks were set before the signals were connected, so the first state of OK must
    // be worked out here.
    UpdateOkButton();
}

DrawSelection SampleChoiceDialog::Selection() const
{
    DrawSelection selection;
    // With no button ticked, the family keeps the value a new DrawSelection gives it.
    for (std::size_t k = 0; k < FamilyButtons.size(); ++k) {
        if (FamilyButtons[k]->isChecked()) {
            selection.family = families_[k].name;
        }
    }
    for (std::size_t k = 0; k < ChainBoxes.size(); ++k) {
        if (ChainBoxes[k]->isChecked()) {
            // Chains are numbered from 1: ticks at indexes 0 and 2 give chains 1 and 3.
            selection.chains.push_back(static_cast<int>(k + 1));
        }
    }
    return selection;
}

// An analysis needs at least one chain.
void SampleChoiceDialog::UpdateOkButton()
{
    // With no boxes at all any_of is false, so OK stays disabled.
    const bool anyChain = std::any_of(ChainBoxes.begin(), ChainBoxes.end(),
                                      [](const QCheckBox* box) { return box->isChecked(); });
    okButton_->setEnabled(anyChain);
}

} // namespace tallymere
