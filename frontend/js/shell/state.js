// Page state and settings: ZVX.state (the state file; the page writes only
// its member "ui") and ZVX.settings (the settings file), with their defaults,
// the start-up load and the two savers.
//
// Both objects exist from this file's load, with defaults, and are filled
// once at start-up before the first document, so that new documents get the
// user's defaults. Keys the page does not know stay in the objects.
//
// Several windows are several processes sharing both files. A settings save
// therefore sends only the keys that changed since they were loaded or last
// saved: the native side merges top-level keys, so a window never reverts a
// key that another window changed and this one did not touch.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** AppSettings defaults. defaultPaper and inlineEditOff have none (absent). */
  var SETTINGS_DEFAULTS = {
    fontBody: '', fontMono: '', fontSize: 0,
    defaultColorTheme: 'tc-slate', defaultDesignTheme: 'td-comfort',
    marginX: 12, marginY: 10, printMarginX: 0, printMarginY: 10,
    spMarginX: 16, spMarginY: 16, spFontScale: 1,
    defaultOrientation: 'portrait',
    backupOff: false, backupDays: 30, backupDir: ''
  };
  // Page keys whose absence is their default; a null in the file means absent.
  var ABSENT_DEFAULT_KEYS = ['defaultPaper', 'inlineEditOff'];

  var STATE_DELAY_MS = 400;

  function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function clone(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }
  function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

  ZVX.SETTINGS_DEFAULTS = SETTINGS_DEFAULTS;
  ZVX.state = { ui: {} };
  ZVX.settings = clone(SETTINGS_DEFAULTS);

  // What the settings file holds as far as this window knows: the loaded
  // values, updated after every successful save.
  var savedSettings = clone(ZVX.settings);

  function applySettings(file) {
    Object.keys(file).forEach(function (k) {
      var v = file[k];
      if (v === null && Object.prototype.hasOwnProperty.call(SETTINGS_DEFAULTS, k)) return;
      if (v === null && ABSENT_DEFAULT_KEYS.indexOf(k) >= 0) { delete ZVX.settings[k]; return; }
      ZVX.settings[k] = v;
    });
  }

  /** Reads the state and settings files over the defaults. Never fails. */
  function loadPersisted() {
    var host = ZVX.host;
    var state = host.invoke('load_app_json', { name: 'state' }).then(function (r) {
      if (!isPlainObject(r)) return;
      if (!isPlainObject(r.ui)) r.ui = {};
      ZVX.state = r;
    }, function () { /* defaults stay */ });
    var settings = host.invoke('load_app_json', { name: 'settings' }).then(function (r) {
      if (isPlainObject(r)) applySettings(r);
    }, function () { /* defaults stay */ });
    var folder = host.invoke('app_data_folder', {}).then(function (r) {
      if (typeof r === 'string' && r) appDataDir = r;
    }, function () { /* the usual place stays */ });
    return Promise.all([state, settings, folder]).then(function () {
      savedSettings = clone(ZVX.settings);
    });
  }

  // The folder of the user's own files, as the native side reports it;
  // until then (and in browser mode) the place it has when nothing is set.
  var appDataDir = '~/.config/Quarnelbury/Zentrivox';

  /**
   * A path below the app-data folder for texts that name it: `sub` is
   * written with "/" ("Templates/<カテゴリ>/"); no sub gives the folder.
   */
  function appDataPath(sub) {
    var base = appDataDir.replace(/\/+$/, '');
    return sub ? base + '/' + String(sub).replace(/^\/+/, '') : base;
  }

  var stateTimer = null;

  /** Saves ZVX.state.ui 400 ms after the last call; errors are ignored. */
  function saveStateSoon() {
    if (stateTimer) clearTimeout(stateTimer);
    stateTimer = setTimeout(function () {
      stateTimer = null;
      var ui = isPlainObject(ZVX.state && ZVX.state.ui) ? ZVX.state.ui : {};
      ZVX.host.invoke('save_app_json', { name: 'state', data: { ui: ui } }).catch(function () {});
    }, STATE_DELAY_MS);
  }

  /** The keys of ZVX.settings that differ from the file; a removed key is sent as null. */
  function changedSettings() {
    var data = {};
    var cur = ZVX.settings;
    Object.keys(cur).forEach(function (k) {
      if (!same(cur[k], savedSettings[k])) data[k] = cur[k] === undefined ? null : clone(cur[k]);
    });
    Object.keys(savedSettings).forEach(function (k) {
      if (!Object.prototype.hasOwnProperty.call(cur, k) && savedSettings[k] !== null && savedSettings[k] !== undefined) {
        data[k] = null;
      }
    });
    return data;
  }

  /**
   * Saves the changed settings. Resolves when the file is written; rejects
   * with the command's error after showing it, so that a failed save is never
   * silent (callers may add their own report).
   */
  function saveSettings() {
    var data = changedSettings();
    var keys = Object.keys(data);
    if (!keys.length) return Promise.resolve(null);
    return ZVX.host.invoke('save_app_json', { name: 'settings', data: data }).then(function (r) {
      keys.forEach(function (k) {
        if (data[k] === null) delete savedSettings[k];
        else savedSettings[k] = clone(data[k]);
      });
      return r === undefined ? null : r;
    }, function (err) {
      var text = ZVX.host.errorText(err);
      if (typeof ZVX.toast === 'function') ZVX.toast('設定を保存できませんでした: ' + text, 4000);
      throw err;
    });
  }

  ZVX.loadPersisted = loadPersisted;
  ZVX.appDataPath = appDataPath;
  ZVX.saveStateSoon = saveStateSoon;
  ZVX.saveSettings = saveSettings;
})();
