// The page on a touch screen and for a screen reader: a key pad offering the
// keys the waiting prompt takes (the game says which at each wait), a text
// field for names that opens the device's own keyboard, the function keys as
// small buttons, a live region with what the game wrote since the last key,
// and a reading of where every token is (the pad's button, or Alt+W).
// Every button types what a keyboard would: the game hears no difference.
(function () {
  'use strict';
  const body = document.body;
  const screen = document.getElementById('screen');

  function element(tag, attributes, parent) {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
    if (parent) parent.appendChild(made);
    return made;
  }

  const pad = element('section', {id: 'pad', 'aria-label': 'Key pad'});
  const prompt = element('div', {id: 'pad-keys', role: 'group', 'aria-label': 'Answers'}, pad);
  const field = element('input', {
    id: 'pad-text', type: 'text', autocomplete: 'off', autocorrect: 'off', autocapitalize: 'words',
    spellcheck: 'false', enterkeyhint: 'done', 'aria-label': 'Type a name',
    placeholder: 'Tap here to type a name'}, pad);
  const functions = element('div', {id: 'pad-functions', role: 'group', 'aria-label': 'Function keys'}, pad);
  screen.after(pad);
  // What the game wrote, for assistive technology; seen by nobody.
  const spoken = element('div', {id: 'spoken', class: 'visually-hidden', 'aria-live': 'polite',
                                 'aria-atomic': 'true'}, body);

  // The PC character set's accented letters, 128 onwards.
  const Accented = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑ';
  function fromPcCharacters(text) {
    let out = '';
    for (const c of text) {
      const code = c.codePointAt(0);
      out += code < 128 ? c : (Accented[code - 128] || ' ');
    }
    return out;
  }

  function typed() { Module.keyTyped(); }

  function button(label, parent, onPress, className) {
    const made = element('button', {type: 'button'}, parent);
    made.textContent = label;
    if (className) made.className = className;
    // A tap must not take the focus from the text field (the keyboard would go).
    made.addEventListener('mousedown', (event) => event.preventDefault());
    made.addEventListener('click', () => {
      typed();
      onPress();
    });
    return made;
  }

  function say(text) {
    Module.zabroSpoken = Module.zabroSpoken || [];
    Module.zabroSpoken.push(text);
    spoken.textContent = text;
  }

  function where() {
    if (typeof Module._zabro_where === 'function') Module._zabro_where();
  }

  // A character typed in the text field goes the window's way to the game.
  function typeText(text) {
    for (const c of text) Module._zabro_page_character(c.codePointAt(0));
    if (text) typed();
  }

  field.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'deleteContentBackward') {
      event.preventDefault();
      Module._zabro_page_key(8, 0);
      typed();
    } else if (event.inputType === 'insertLineBreak') {
      event.preventDefault();
      Module._zabro_page_key(13, 0);
      typed();
    }
  });
  field.addEventListener('input', (event) => {
    if (event.isComposing) return;
    typeText(field.value);
    field.value = '';
  });
  field.addEventListener('compositionend', () => {
    typeText(field.value);
    field.value = '';
  });

  Module.zabroPad = {
    kind: '',
    // The prompt's keys: labels a line each; a button's index is its keys.
    offer(kind, labels, typing) {
      this.kind = kind;
      prompt.replaceChildren();
      prompt.dataset.kind = kind;
      labels.split('\n').forEach((label, index) => {
        if (label) button(label, prompt, () => Module._zabro_pad_press(index), 'answer');
      });
      field.hidden = !typing;
      pad.dataset.typing = typing ? 'yes' : 'no';
      if (!typing && document.activeElement === field) field.blur();
    },
    // The texts the game wrote since the last key, as a JSON array.
    say(json) {
      const text = JSON.parse(json).map(fromPcCharacters).join(' ').replace(/\s+/g, ' ').trim();
      if (text) say(text);
    },
    where(text) { say(text.replace(/\n/g, ' ')); },
    functionKeys(labels) {
      functions.replaceChildren();
      labels.split('\n').forEach((label, index) => {
        button(label, functions, () => Module._zabro_pad_function(index), 'function');
      });
      button('Where?', functions, where, 'function').setAttribute('aria-label', 'Where are the tokens?');
      button('Hide pad', functions, () => showPad(false), 'function hide');
    },
  };

  // Alt+W reads where every token is; like Alt+Enter, it is no key of the game's.
  document.addEventListener('keydown', (event) => {
    if (event.altKey && !event.ctrlKey && !event.metaKey && (event.key === 'w' || event.key === 'W')) {
      event.preventDefault();
      where();
    }
  }, true);

  // The pad shows by itself where there is no fine pointer (a phone, a
  // tablet); with a mouse and a keyboard it waits to be asked for.
  const fine = window.matchMedia('(any-pointer: fine)');
  const coarse = window.matchMedia('(pointer: coarse)');
  let chosen = null;
  function showPad(shown) {
    chosen = shown;
    apply();
  }
  function apply() {
    const shown = chosen !== null ? chosen : coarse.matches || !fine.matches;
    body.classList.toggle('with-pad', shown);
    pad.hidden = !shown;
    // The canvas changed size: the page fits the picture again.
    window.dispatchEvent(new Event('resize'));
  }
  for (const query of [fine, coarse]) query.addEventListener('change', apply);
  const footer = document.querySelector('footer');
  if (footer) button('Key pad', footer, () => showPad(true), 'show-pad');
  apply();
})();
