/*
 * Builds the plug-in window, lays out and paints it, and connects its controls to the processor
 * and its engine. Knobs and most selectors are tied to parameters, while Capture, Reset and the
 * scope selector act on the engine directly. A timer then takes a snapshot of the engine on every
 * tick, has statusLine turn it into texts and button states, and applies them, so the effect of a
 * press shows up through the next snapshot. shownPhrase links the navigator, the swell view and
 * the export of a single phrase, and is changed through showPhrase.
 */
#include "VesperineAudioProcessorEditor.h"

#include "AboutBox.h"
#include "BinaryData.h"
#include "export/ExportFile.h"
#include "export/PassExport.h"
#include "HostKeyboardFocus.h"
#include "processor/VesperineAudioProcessor.h"
#include "views/Palette.h"

namespace
{
using editorLayout::Control;

const juce::Colour knobCaptionColour { 0xffcbc8bf };
const juce::Colour versionColour { 0xff86837b };
const juce::Colour captionColour { 0xff86837b };
const juce::Colour statusColour { 0xffcbc8bf };
const juce::Colour backgroundTop { 0xff242322 };
const juce::Colour backgroundBottom { 0xff0f0f0e };
const juce::Colour panelTop { 0xff2b2b2f };
const juce::Colour panelBottom { 0xff1c1c1f };
const juce::Colour selectorColour { 0xff3f93d6 };

// About 15 ticks a second (1000 / 66).
constexpr int timerIntervalMs = 66;
constexpr float panelCornerSize = 9.0f;
// Share of the title picture's rows that drawImages keeps, counted from the top; the rest is cut
// off.
constexpr float titleRowsUsed = 0.74f;

// The raw value of the parameter is its choice as a float, 0 for "ms" and 1 for "Beat", so halfway
// between them separates the two.
bool isBeat (float rawSwellSync) noexcept
{
    return rawSwellSync > 0.5f;
}
} // namespace

VesperineAudioProcessorEditor::VesperineAudioProcessorEditor (VesperineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), swellView (p)
{
    // Child components inherit this look. It is a member, so the destructor has to detach it
    // before it is destroyed.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (swellView);

    versionLabel.setText ("v" VESPERINE_VERSION, juce::dontSendNotification);
    versionLabel.setFont (ostrel::regularFont (12.0f));
    versionLabel.setJustificationType (juce::Justification::bottomLeft);
    versionLabel.setColour (juce::Label::textColourId, versionColour);
    addAndMakeVisible (versionLabel);

    captureButton.setColour (juce::TextButton::buttonColourId, ostrel::palette::recordRed);
    captureButton.onClick = [this] { pressCapture(); };
    addAndMakeVisible (captureButton);

    resetButton.onClick = [this] { pressReset(); };
    addAndMakeVisible (resetButton);

    // The index of a caption is cast to CaptureScope and back, so the captions must stay in the
    // order of the enum's values. Unlike the selectors made further down, this one is tied to a
    // callback and not to a parameter.
    scopeSelector = std::make_unique<SegmentSelector> (juce::StringArray { "One phrase", "Every phrase", "Live" },
                                                       selectorColour, false, [this] (int index) { selectScope (index); });
    // The processor outlives its window, so a reopened window starts with the scope the engine
    // already has.
    scopeSelector->setSelectedIndex (static_cast<int> (processor.engine.getCaptureScope()));
    addAndMakeVisible (*scopeSelector);

    // The step may lead past either end: showPhrase stops it at 0, and describeWholePass brings it
    // back to the last phrase on the next tick.
    phraseNavigator.onStep = [this] (int step) { showPhrase (shownPhrase + step); };
    phraseNavigator.onEnabledChange = [this] (bool enabled)
    {
        processor.engine.setPhraseEnabled (shownPhrase, enabled);
        // Muting a phrase is not a parameter change, so the host has to be told separately that
        // the plug-in's state differs from the saved one.
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    };
    // Added hidden, because describeWholePass shows it only when there are phrases to step
    // through.
    addChildComponent (phraseNavigator);

    dragButton.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragButton.fileProvider = [this] { return createExportFile(); };
    addAndMakeVisible (dragButton);

    setUpKnob (tone, "Tone");
    setUpKnob (length, "Length");
    setUpKnob (preDelay, "Pre-Delay");
    setUpKnob (decay, "Decay");
    setUpKnob (gap, "Gap");
    setUpKnob (start, "Start");
    setUpKnob (level, "Level");
    setUpKnob (body, "Body");

    namespace id = ParameterIds;
    // Indexed by the values of Knob, so the order here must follow that enum; a swapped pair would
    // tie two knobs to each other's parameters.
    const char* const knobParameters[numKnobs] = { id::reverbTone, id::swellMs,  id::preDelayMs,  id::decaySec,
                                                   id::gapMs,      id::offsetMs, id::swellGainDb, id::srcMs };
    // Creating an attachment also gives the slider its parameter's range and current value. An
    // attachment refers to its slider and must be destroyed before it.
    for (int knob = 0; knob < numKnobs; ++knob)
        attachments[(size_t) knob] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.parameters, knobParameters[knob], knobs[(size_t) knob]);

    // Each colour names its knob, so unlike the parameter list above, this one can be in any
    // order.
    const std::pair<Knob, juce::Colour> knobColours[] = {
        { tone, ostrel::palette::reverbOrange }, { length, ostrel::palette::accent },
        { decay, ostrel::palette::reverbOrange }, { preDelay, ostrel::palette::reverbOrange },
        { body, ostrel::palette::accent },        { gap, ostrel::palette::accent },
        { start, ostrel::palette::accent },       { level, ostrel::palette::reverbOrange },
    };
    for (const auto& [knob, colour] : knobColours)
    {
        knobs[(size_t) knob].setColour (juce::Slider::rotarySliderFillColourId, colour);
        knobs[(size_t) knob].setColour (juce::Slider::textBoxTextColourId, colour.brighter (0.15f));
    }

    const auto makeSelector = [this] (const char* parameterId, juce::StringArray captions, bool vertical)
    {
        // getParameter returns null for an unknown ID, and the result is dereferenced below, so
        // each ID passed in must belong to a registered parameter.
        auto* parameter = processor.parameters.getParameter (parameterId);
        jassert (parameter != nullptr);
        return std::make_unique<SegmentSelector> (*parameter, std::move (captions), selectorColour, vertical);
    };
    modeSelector = makeSelector (id::mode, { "Swell + Word", "Swell Only" }, false);
    addAndMakeVisible (*modeSelector);
    fadeSelector = makeSelector (id::fadeShape, { "Linear", "Exp", "S-Curve" }, false);
    addAndMakeVisible (*fadeSelector);
    // "Beat" must stay at index 1, which both timerCallback and isBeat rely on.
    syncSelector = makeSelector (id::swellSync, { "ms", "Beat" }, false);
    addAndMakeVisible (*syncSelector);
    reverbTypeSelector =
        makeSelector (id::reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" }, false);
    addAndMakeVisible (*reverbTypeSelector);
    noteSelector = makeSelector (id::swellNote, { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, true);
    addAndMakeVisible (*noteSelector);

    filterView = std::make_unique<FilterView> (processor);
    addAndMakeVisible (*filterView);

    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, statusColour);
    // Clicks on the status text go through to whatever lies beneath it.
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (presetBox);
    addAndMakeVisible (savePresetButton);
    addAndMakeVisible (deletePresetButton);
    presetBar.attach();

    setResizable (true, true);
    setResizeLimits (editorLayout::minimumWidth, editorLayout::minimumHeight, editorLayout::maximumWidth,
                     editorLayout::maximumHeight);
    // With the ratio fixed, the width alone determines the scale that resized and paint work with.
    getConstrainer()->setFixedAspectRatio (editorLayout::aspectRatio);
    // setSize calls resized at once, and that reaches the selectors and the filter view through
    // their pointers, so all of them must exist before this line.
    setSize (editorLayout::designWidth, editorLayout::designHeight);
    // Comes after the last control has been added, when the tree below the window is complete.
    hostKeyboardFocus::neverTakeFocus (*this);
    // Started last, since a tick uses nearly every control made above.
    startTimer (timerIntervalMs);
}

VesperineAudioProcessorEditor::~VesperineAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void VesperineAudioProcessorEditor::setUpKnob (Knob knob, const juce::String& caption)
{
    auto& slider = knobs[(size_t) knob];
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 15);
    // The value bubble appears while dragging but not on hovering, and is a child of the editor
    // instead of a desktop window of its own.
    slider.setPopupDisplayEnabled (true, false, this, 2000);
    addAndMakeVisible (slider);

    auto& label = knobLabels[(size_t) knob];
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (ostrel::regularFont (11.5f));
    label.setColour (juce::Label::textColourId, knobCaptionColour);
    addAndMakeVisible (label);
}

// Links the layout table to the real components, so resized can place them in one loop. Selectors
// and the filter view are dereferenced here, which is valid only after the constructor has made
// them. The switch has no default label, so a compiler that checks enums can report a Control
// without a case.
juce::Component& VesperineAudioProcessorEditor::getControl (Control control)
{
    switch (control)
    {
        case Control::decayLabel: return knobLabels[decay];
        case Control::decayKnob: return knobs[decay];
        case Control::toneLabel: return knobLabels[tone];
        case Control::toneKnob: return knobs[tone];
        case Control::preDelayLabel: return knobLabels[preDelay];
        case Control::preDelayKnob: return knobs[preDelay];
        case Control::levelLabel: return knobLabels[level];
        case Control::levelKnob: return knobs[level];
        case Control::lengthLabel: return knobLabels[length];
        case Control::lengthKnob: return knobs[length];
        case Control::bodyLabel: return knobLabels[body];
        case Control::bodyKnob: return knobs[body];
        case Control::gapLabel: return knobLabels[gap];
        case Control::gapKnob: return knobs[gap];
        case Control::startLabel: return knobLabels[start];
        case Control::startKnob: return knobs[start];
        case Control::fadeSelector: return *fadeSelector;
        case Control::modeSelector: return *modeSelector;
        case Control::reverbTypeSelector: return *reverbTypeSelector;
        case Control::syncSelector: return *syncSelector;
        case Control::noteSelector: return *noteSelector;
        case Control::swellView: return swellView;
        case Control::filterView: return *filterView;
        case Control::captureButton: return captureButton;
        case Control::resetButton: return resetButton;
        case Control::dragButton: return dragButton;
        case Control::statusLabel: return statusLabel;
        case Control::versionLabel: return versionLabel;
        case Control::presetBox: return presetBox;
        case Control::savePresetButton: return savePresetButton;
        case Control::deletePresetButton: return deletePresetButton;
        case Control::scopeSelector: return *scopeSelector;
        case Control::phraseNavigator: return phraseNavigator;
    }
    jassertfalse;
    return statusLabel;
}

// Reads the parameter itself, so resized and paint do not depend on the selector having caught up.
// A missing parameter counts as "ms".
bool VesperineAudioProcessorEditor::isLengthSynced() const noexcept
{
    const auto* raw = processor.parameters.getRawParameterValue ("swellSync");
    return raw != nullptr && isBeat (raw->load());
}

//==============================================================================
void VesperineAudioProcessorEditor::resized()
{
    const float s = editorLayout::scaleForWidth (getWidth());

    versionLabel.setFont (ostrel::regularFont (12.0f * s));
    statusLabel.setFont (ostrel::regularFont (13.0f * s));
    // Fonts do not grow with a component's bounds, so each one is set again from its design size
    // times the scale.
    for (auto& label : knobLabels)
        label.setFont (ostrel::regularFont (11.5f * s));

    for (const auto& placement : editorLayout::controlTable())
        getControl (placement.control).setBounds (editorLayout::toPixels (placement.design, s));

    for (auto* selector : { modeSelector.get(), fadeSelector.get(), syncSelector.get(), reverbTypeSelector.get(),
                            noteSelector.get(), scopeSelector.get() })
        selector->setCaptionScale (s);
    phraseNavigator.setCaptionScale (s);

    // Kept for paint, which draws the panels from these rectangles and does not compute them
    // again.
    leftPanelBounds = editorLayout::toPixels (editorLayout::leftPanel, s);
    rightPanelBounds = editorLayout::toPixels (editorLayout::rightPanel, s);

    // The Length knob and the note selector take turns: exactly one is visible. timerCallback
    // applies the same rule, so a change of the sync parameter shows without resizing.
    const bool beat = isLengthSynced();
    knobs[length].setVisible (! beat);
    noteSelector->setVisible (beat);
}

void VesperineAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float s = editorLayout::scaleForWidth (getWidth());

    g.setGradientFill (juce::ColourGradient::vertical (backgroundTop, 0.0f, backgroundBottom, (float) getHeight()));
    g.fillAll();

    drawPanel (g, leftPanelBounds);
    drawPanel (g, rightPanelBounds);

    g.setColour (captionColour);
    for (const auto& caption : editorLayout::captionTable())
    {
        g.setFont (caption.bold ? ostrel::boldFont (11.0f * s) : ostrel::regularFont (11.0f * s));
        g.drawText (caption.text, editorLayout::toPixels (caption.design, s).toFloat(),
                    juce::Justification::centredLeft, false);
    }

    // The outline marks the sync state: about 70 % opaque (0xb2 = 178 of 255) in the accent colour
    // for beats, about 22 % (0x38 = 56 of 255) in the neutral one for milliseconds.
    const auto outlineColour = isLengthSynced() ? ostrel::palette::accentLight.withAlpha ((juce::uint8) 0xb2)
                                                : ostrel::palette::outlineColour.withAlpha ((juce::uint8) 0x38);
    g.setColour (outlineColour);
    g.strokePath (editorLayout::syncOutlinePath (s),
                  juce::PathStrokeType (1.1f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawImages (g, s);
}

void VesperineAudioProcessorEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    // A panel without an area has nothing to fill, and the outline below needs at least one pixel
    // each way.
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;

    const auto area = bounds.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (panelTop, area.getY(), panelBottom, area.getBottom()));
    g.fillRoundedRectangle (area, panelCornerSize);

    g.setColour (ostrel::palette::outlineColour);
    // A line is drawn centred on its path, so half a pixel of inset keeps the 1-pixel outline
    // inside the panel. For a panel at x = 10 that is 200 wide, the path runs from 10.5 to 209.5
    // and the line covers 10 to 210.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), panelCornerSize, 1.0f);
}

void VesperineAudioProcessorEditor::drawImages (juce::Graphics& g, float s)
{
    g.setOpacity (1.0f); // images take the current colour's alpha, which the sync outline left faint
    // The cache hands back the decoded picture while it holds it, so frequent repaints need not
    // decode the PNG each time.
    auto title = juce::ImageCache::getFromMemory (BinaryData::title_vesperine_png, BinaryData::title_vesperine_pngSize);
    if (title.isValid())
    {
        // A picture 100 rows high keeps its top 74. The clipped image refers to the same pixels
        // and copies nothing, so the cached picture stays whole.
        const int rows = juce::roundToInt ((float) title.getHeight() * titleRowsUsed);
        if (rows < title.getHeight())
            title = title.getClippedImage ({ 0, 0, title.getWidth(), rows });
        // onlyReduceInSize shrinks the title to fit a small window but does not enlarge it beyond
        // its own pixels in a big one.
        g.drawImage (title, editorLayout::toPixels (editorLayout::titleImage, s).toFloat(),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid
                         | juce::RectanglePlacement::onlyReduceInSize);
    }

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::halvorn_light_png, BinaryData::halvorn_light_pngSize);
    if (logo.isValid())
    {
        const auto target = editorLayout::toPixels (editorLayout::vendorLogo, s);
        g.drawImage (logo, target.toFloat(),
                     juce::RectanglePlacement::xRight | juce::RectanglePlacement::yBottom
                         | juce::RectanglePlacement::onlyReduceInSize);
        // mouseDown tests clicks against this area. It is set while painting, and only when the
        // logo could be loaded, so the clickable area belongs to a logo that has been drawn.
        logoBounds = target;
    }
}

//==============================================================================
statusLine::EngineReadings VesperineAudioProcessorEditor::readEngine (int takeLength, bool recording) const
{
    const auto engine = processor.engine.snapshot();
    statusLine::EngineReadings readings;
    readings.recording = recording;
    readings.takeLength = takeLength;
    readings.wordDetected = engine.wordDetected;
    readings.recordedSamples = engine.recordedSamples;
    readings.wordPosition = engine.wordPosition;
    readings.swellLength = engine.swellLength;
    readings.sampleRate = engine.sampleRate;
    readings.swellStartSeconds = engine.swellStartSeconds;
    readings.takeStartTimeline = engine.startTL;
    // A start command that is still waiting means that Capture was pressed but the engine has not
    // acted on it, which the status shows as armed.
    readings.captureArmed = processor.engine.waitingCommand() == EngineCommand::startCapture;
    // Without a swell the start is negative and there is no bar to look up; barHint then returns
    // before it reads the bar.
    if (readings.swellStartSeconds >= 0.0)
        readings.barBeforeSwell = processor.barPositionBefore (readings.swellStartSeconds);
    return readings;
}

// Brings the whole window in line with the engine. Control states are set again on each tick and
// not remembered, so changes made by the host, by a preset or by the engine itself appear without
// a separate notice.
void VesperineAudioProcessorEditor::timerCallback()
{
    auto& engine = processor.engine;
    const auto reading = engine.snapshot();
    const bool recording = reading.recording;
    const int takeLength = reading.takeLength;

    // A take is not a parameter either, so the host learns here that there is something new to
    // save.
    if (engine.takeChangedSinceLastAsked())
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    const bool wholePass = reading.captureScope == CaptureScope::everyPhrase;
    const bool live = reading.captureScope == CaptureScope::live;
    const auto display = live        ? statusLine::describeLive (reading.live, reading.sampleRate)
                         : wholePass ? describeWholePass (reading)
                                     : statusLine::describe (readEngine (takeLength, recording));
    // Follows the engine, so a scope that was not chosen in this window shows too. The choice is
    // locked while a take or a pass is being recorded.
    scopeSelector->setSelectedIndex (static_cast<int> (reading.captureScope));
    scopeSelector->setEnabled (! recording && ! reading.pass.isRecording());
    // describeWholePass runs only in the "Every phrase" scope, so in the other scopes the
    // navigator has to be hidden here.
    if (! wholePass)
        phraseNavigator.setVisible (false);
    // The provider is replaced only when the scope enters or leaves "Every phrase", not on each
    // tick. It reads shownPhrase when it is called, so it exports the phrase shown at that moment.
    if (wholePass != (dragButton.phraseFileProvider != nullptr))
        dragButton.phraseFileProvider = wholePass ? std::function<juce::File()> ([this]
                                                    { return passExport::createPhraseFile (processor, shownPhrase); })
                                                  : nullptr;

    captureButton.setButtonText (display.captureButtonText);
    captureButton.setEnabled (display.captureEnabled);
    resetButton.setEnabled (display.resetEnabled);
    dragButton.setEnabled (display.dragEnabled);
    filterView->repaint();

    const bool beat = syncSelector->getSelectedIndex() == 1;
    knobs[length].setVisible (! beat);
    noteSelector->setVisible (beat);
    noteSelector->setEnabled (beat);

    swellView.repaint();
    // Repaints only the strip around the sync outline, whose colour depends on the parameter; the
    // rest of the background changes only with the size.
    repaint (editorLayout::toPixels (editorLayout::syncOutlineRepaint, getWidth()));

    statusLabel.setColour (juce::Label::textColourId, statusColour);
    statusLabel.setText (display.status, juce::dontSendNotification);

    keyboardKeeper.tick();
}

// Besides building the texts, this updates the navigator and may change shownPhrase, so it belongs
// to the timer's tick and is not a plain query.
statusLine::Display VesperineAudioProcessorEditor::describeWholePass (const EngineSnapshot& reading)
{
    const int phrases = reading.pass.phrases;
    // A new pass can have fewer phrases than the last: with phrase index 11 shown and 5 phrases
    // left, index 4 is shown. With no phrases the index stays as it is.
    if (phrases > 0 && shownPhrase >= phrases)
        showPhrase (phrases - 1);

    statusLine::PassReadings readings;
    readings.pass = reading.pass;
    readings.shownPhrase = shownPhrase;
    readings.sampleRate = reading.sampleRate;
    if (phrases > 0)
    {
        // The places are fetched separately from the snapshot and may be fewer than its phrases. A
        // phrase without one keeps the default place of length 0, which passStatusText reports as
        // rendering or as having no swell.
        const auto places = processor.engine.phrasePlaces();
        if (shownPhrase < (int) places.size())
            readings.shownPlace = places[(size_t) shownPhrase];
        readings.shownEnabled = processor.engine.isPhraseEnabled (shownPhrase);
    }

    phraseNavigator.setVisible (phrases > 0 && ! reading.pass.isRecording());
    phraseNavigator.show (shownPhrase, phrases, readings.shownEnabled);
    return statusLine::describePass (readings);
}

// One button starts, stops and disarms, depending on the engine's state at the time of the press.
void VesperineAudioProcessorEditor::pressCapture()
{
    auto& engine = processor.engine;
    const auto reading = engine.snapshot();
    // A single take that is still recording skips this branch even in the "Every phrase" scope, so
    // the press reaches the stop command at the end.
    if (reading.captureScope == CaptureScope::everyPhrase && ! reading.recording)
    {
        if (reading.pass.isRecording())
            engine.postCommand (EngineCommand::stopCapture);
        else if (engine.startPassCapture())
            showPhrase (0);
        return;
    }
    // A host that runs no blocks while stopped has not taken the command yet: a second click disarms.
    if (engine.withdrawCommand (EngineCommand::startCapture))
        return;
    // Reached only when no start command was waiting, so a press either ends the running take or
    // asks for a new one.
    engine.postCommand (reading.recording ? EngineCommand::stopCapture : EngineCommand::startCapture);
}

void VesperineAudioProcessorEditor::pressReset()
{
    if (processor.engine.getCaptureScope() == CaptureScope::everyPhrase)
    {
        // A pass is cleared by a direct call, so the view and the host are updated right here. A
        // single take is cleared by a posted command instead, and the window follows on a later
        // tick.
        processor.engine.clearWholePass();
        showPhrase (0);
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
        return;
    }
    processor.engine.postCommand (EngineCommand::clearTake);
}

void VesperineAudioProcessorEditor::selectScope (int index)
{
    // The limits keep the cast within the three scopes: -1 becomes 0 and 5 becomes 2.
    const auto scope = static_cast<CaptureScope> (juce::jlimit (0, 2, index));
    // Choosing the current scope again ends here, so the host is not told of a change that did not
    // happen.
    if (scope == processor.engine.getCaptureScope())
        return;
    processor.setCaptureScope (scope);
    scopeSelector->setSelectedIndex (index);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    // Runs a tick at once, so the buttons and texts match the new scope without waiting for the
    // timer.
    timerCallback();
}

// Keeps the editor and the swell view on the same phrase. Only the lower end is limited here, so a
// step back from 0 gives -1 and stays at 0; describeWholePass limits the upper end, because it
// knows the number of phrases.
void VesperineAudioProcessorEditor::showPhrase (int index)
{
    shownPhrase = juce::jmax (0, index);
    swellView.showPhrase (shownPhrase);
    swellView.repaint();
}

juce::File VesperineAudioProcessorEditor::createExportFile()
{
    // The scope is read when the file is asked for: a whole pass exports its swells, any other
    // scope the single take.
    if (processor.engine.getCaptureScope() == CaptureScope::everyPhrase)
        return passExport::createSwellsFile (processor);
    return exportFile::createExportFile (processor);
}

void VesperineAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only presses that no child control takes arrive here, so the logo, which is painted and not
    // a component, needs this test of its area.
    if (aboutBox::isLogoClick (logoBounds, event.getPosition()))
        showAboutBox();
}

void VesperineAudioProcessorEditor::showAboutBox()
{
    aboutWindow = aboutBox::create (this);

    // The window can be closed while the box is open. The pointer then turns null, and the
    // callback leaves the deleted editor alone.
    juce::Component::SafePointer<VesperineAudioProcessorEditor> safeThis (this);
    // The last argument, false, tells JUCE not to delete the box when it closes, because
    // aboutWindow owns it and the callback resets it.
    aboutWindow->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int result)
                                  {
                                      if (auto* editor = safeThis.getComponent())
                                      {
                                          editor->aboutWindow.reset();
                                          hostKeyboardFocus::returnToHost (*editor, hostKeyboardFocus::After::popupClosed);
                                      }

                                      // Stands outside the check above and uses nothing of the
                                      // editor, so the user's choice is carried out even if the
                                      // window has gone.
                                      const auto resources = aboutBox::resourceFolderFor (aboutBox::moduleFile());
                                      aboutBox::handleResult (result, resources, aboutBox::SystemCalls::real());
                                  }),
                                  false);
}
