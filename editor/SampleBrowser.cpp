#include "PluginEditor.h"

int NewProjectAudioProcessorEditor::SampleBrowserColumnModel::getNumRows() { return owner.getBrowserRowCount (columnIndex); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) { owner.paintBrowserRow (columnIndex, row, g, width, height, selected); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { owner.browserRowChosen (columnIndex, row, true); }
void NewProjectAudioProcessorEditor::SampleBrowserColumnModel::selectedRowsChanged (int lastRowSelected) { owner.browserRowChosen (columnIndex, lastRowSelected, false); }

void NewProjectAudioProcessorEditor::openSampleBrowser() {}
void NewProjectAudioProcessorEditor::closeSampleBrowser (bool) {}
void NewProjectAudioProcessorEditor::navigateBrowserTo (const juce::File&, bool) {}
void NewProjectAudioProcessorEditor::refreshBrowserColumns() {}
void NewProjectAudioProcessorEditor::browserRowChosen (int, int, bool) {}
int NewProjectAudioProcessorEditor::getBrowserRowCount (int) const { return 0; }
void NewProjectAudioProcessorEditor::paintBrowserRow (int, int, juce::Graphics&, int, int, bool) {}
void NewProjectAudioProcessorEditor::layoutSampleBrowser() {}
void NewProjectAudioProcessorEditor::browserBackClicked() {}
void NewProjectAudioProcessorEditor::browserUpClicked() {}
void NewProjectAudioProcessorEditor::browserHomeClicked() {}
void NewProjectAudioProcessorEditor::browserLoadClicked() {}
void NewProjectAudioProcessorEditor::browserCancelClicked() {}
bool NewProjectAudioProcessorEditor::isSupportedAudioFile (const juce::File&) { return false; }
bool NewProjectAudioProcessorEditor::isHiddenFile (const juce::File&) { return false; }
