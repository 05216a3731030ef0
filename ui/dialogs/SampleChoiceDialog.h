#pragma once

#include "input/Draws.h"

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <vector>

namespace tallymere
{

// The small dialog shown when a load offers a real choice: one radio button
// per variable family ("d (8 individuals)"), one check box per chain, the
// default ticked. The dialog owns its controls; it never fails.
class SampleChoiceDialog : public QDialog
{
public:
    // `proposed` names the default family and lists the default chains.
    SampleChoiceDialog(const std::vector<DrawFamily>& families, int chainCount,
                        const DrawSelection& proposed, QWidget* parent = nullptr);

    // The family and chains ticked now; chains in ascending order.
    DrawSelection Selection() const;

    std::vector<QRadioButton*> FamilyButtons;
    std::vector<QCheckBox*> ChainBoxes;

private:
    void UpdateOkButton();

    std::vector<DrawFamily> families_;
    QWidget* okButton_ = nullptr;
};

} // namespace tallymere
