// DOM access that markup cannot redirect. A form's controls and a
// document's named images, forms and embeds become properties of the form
// or the document ("DOM clobbering"): <input name="attributes"> hides the
// form's attribute list, <img name="querySelector"> the document's search.
// Code that reads or changes outside HTML (the cleaner, the load road, the
// frame set-up) goes through the members captured here from the DOM's own
// prototypes, which no element can shadow.
//
// The members are taken from this page's prototypes and also work on nodes
// of the document frame and of parsed documents (same origin).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var call = Function.prototype.call;

  /** A prototype method as a plain function of (self, ...args). */
  function method(proto, name) {
    var f = proto && proto[name];
    return typeof f === 'function' ? call.bind(f) : null;
  }

  /** A prototype getter (found along the prototype chain) as a plain function of self. */
  function getter(proto, name) {
    for (var p = proto; p; p = Object.getPrototypeOf(p)) {
      var d = Object.getOwnPropertyDescriptor(p, name);
      if (d && typeof d.get === 'function') return call.bind(d.get);
    }
    return null;
  }

  function setter(proto, name) {
    for (var p = proto; p; p = Object.getPrototypeOf(p)) {
      var d = Object.getOwnPropertyDescriptor(p, name);
      if (d && typeof d.set === 'function') return call.bind(d.set);
    }
    return null;
  }

  var N = Node.prototype, E = Element.prototype, D = Document.prototype, F = DocumentFragment.prototype;

  var nodeType = getter(N, 'nodeType');
  var parentNode = getter(N, 'parentNode');
  var firstChild = getter(N, 'firstChild');
  var lastChild = getter(N, 'lastChild');
  var nextSibling = getter(N, 'nextSibling');
  var ownerDocument = getter(N, 'ownerDocument');
  var textContent = getter(N, 'textContent');
  var nodeData = getter(CharacterData.prototype, 'data');
  var setNodeData = setter(CharacterData.prototype, 'data');
  var removeChild = method(N, 'removeChild');
  var appendChild = method(N, 'appendChild');
  var insertBefore = method(N, 'insertBefore');
  var cloneNode = method(N, 'cloneNode');
  var contains = method(N, 'contains');

  var localName = getter(E, 'localName');
  var namespaceURI = getter(E, 'namespaceURI');
  var tagName = getter(E, 'tagName');
  var firstElementChild = getter(E, 'firstElementChild');
  var nextElementSibling = getter(E, 'nextElementSibling');
  var attributes = getter(E, 'attributes');
  var attrCount = getter(NamedNodeMap.prototype, 'length');
  var attrAt = method(NamedNodeMap.prototype, 'item');
  var attrName = getter(Attr.prototype, 'name');
  var attrLocalName = getter(Attr.prototype, 'localName');
  var attrValue = getter(Attr.prototype, 'value');
  var setAttrValue = setter(Attr.prototype, 'value');
  var removeAttributeNode = method(E, 'removeAttributeNode');
  var getAttributeNames = method(E, 'getAttributeNames');
  var getAttribute = method(E, 'getAttribute');
  var setAttribute = method(E, 'setAttribute');
  var hasAttribute = method(E, 'hasAttribute');
  var hasAttributeNS = method(E, 'hasAttributeNS');
  var hasAttributes = method(E, 'hasAttributes');
  var closest = method(E, 'closest');
  var removeAttribute = method(E, 'removeAttribute');
  var classList = getter(E, 'classList');
  var outerHTML = getter(E, 'outerHTML');
  var getInnerHTML = getter(E, 'innerHTML');
  var setInnerHTML = setter(E, 'innerHTML');
  var elQuery = method(E, 'querySelector'), elQueryAll = method(E, 'querySelectorAll');
  var docQuery = method(D, 'querySelector'), docQueryAll = method(D, 'querySelectorAll');
  var fragQuery = method(F, 'querySelector'), fragQueryAll = method(F, 'querySelectorAll');
  var fragFirstElement = getter(F, 'firstElementChild');
  var docFirstElement = getter(D, 'firstElementChild');

  var docBody = getter(D, 'body');
  var docHead = getter(D, 'head');
  var docElement = getter(D, 'documentElement');
  var docById = method(D, 'getElementById');
  var docCreate = method(D, 'createElement');
  var docOpen = method(D, 'open');
  var docWrite = method(D, 'write');
  var docClose = method(D, 'close');
  var docWalker = method(D, 'createTreeWalker');
  var templateContent = getter(HTMLTemplateElement.prototype, 'content');
  var frameDocument = getter(HTMLIFrameElement.prototype, 'contentDocument');
  var listen = method(EventTarget.prototype, 'addEventListener');

  var HTML_NS = 'http://www.w3.org/1999/xhtml';

  /** The node's type, or 0 for anything that is no node. */
  function type(node) {
    try { return node ? nodeType(node) : 0; } catch (e) { return 0; }
  }

  function isElement(node) { return type(node) === 1; }

  /** The content fragment of an HTML template element, else null. */
  function content(el) {
    if (!isElement(el) || localName(el) !== 'template' || namespaceURI(el) !== HTML_NS) return null;
    try { return templateContent(el) || null; } catch (e) { return null; }
  }

  /** querySelector on an element, document or fragment; null for any other node. */
  function query(root, sel) {
    var t = type(root);
    if (t === 1) return elQuery(root, sel);
    if (t === 9) return docQuery(root, sel);
    if (t === 11) return fragQuery(root, sel);
    return null;
  }

  /** querySelectorAll as an array; empty for a node that cannot be searched. */
  function queryAll(root, sel) {
    var t = type(root);
    var list = t === 1 ? elQueryAll(root, sel) : t === 9 ? docQueryAll(root, sel) : t === 11 ? fragQueryAll(root, sel) : [];
    return Array.prototype.slice.call(list);
  }

  /** querySelectorAll's own static list (length and index only); an empty array for a node that cannot be searched. */
  function queryList(root, sel) {
    var t = type(root);
    return t === 1 ? elQueryAll(root, sel) : t === 9 ? docQueryAll(root, sel) : t === 11 ? fragQueryAll(root, sel) : [];
  }

  function firstElement(node) {
    var t = type(node);
    if (t === 1) return firstElementChild(node);
    if (t === 9) return docFirstElement(node);
    if (t === 11) return fragFirstElement(node);
    return null;
  }

  /** Detaches a node from its parent; false when it has none. */
  function detach(node) {
    var p = parentNode(node);
    if (!p) return false;
    removeChild(p, node);
    return true;
  }

  /**
   * The element's attributes as a list of { name, local, value, node }, read
   * at the call. `known(el, name)`, when given, may answer an attribute's
   * value with a string already in hand, which is then not read from the
   * tree (a megabyte value is copied at every read); any other answer reads it.
   */
  function attrs(el, known) {
    var map = attributes(el);
    var out = [];
    for (var i = 0, n = attrCount(map); i < n; i++) {
      var a = attrAt(map, i);
      var name = attrName(a);
      var value = known ? known(el, name) : null;
      out.push({ name: name, local: attrLocalName(a), value: typeof value === 'string' ? value : attrValue(a), node: a });
    }
    return out;
  }

  /** Removes every child of a node. */
  function empty(node) {
    for (var c = lastChild(node); c; c = lastChild(node)) removeChild(node, c);
  }

  ZVX.safeDom = {
    type: type,
    isElement: isElement,
    parent: parentNode,
    first: firstChild,
    last: lastChild,
    next: nextSibling,
    firstElement: firstElement,
    nextElement: nextElementSibling,
    firstElementChild: firstElementChild,
    ownerDocument: ownerDocument,
    text: textContent,
    data: nodeData,
    setData: setNodeData,
    removeChild: removeChild,
    appendChild: appendChild,
    insertBefore: insertBefore,
    clone: cloneNode,
    contains: contains,
    detach: detach,
    empty: empty,
    localName: localName,
    namespace: namespaceURI,
    tagName: tagName,
    attrs: attrs,
    removeAttrNode: removeAttributeNode,
    setAttrValue: setAttrValue,
    attrNames: getAttributeNames,
    getAttr: getAttribute,
    setAttr: setAttribute,
    hasAttr: hasAttribute,
    hasAttrNS: hasAttributeNS,
    hasAttrs: hasAttributes,
    closest: closest,
    removeAttr: removeAttribute,
    classList: classList,
    outerHTML: outerHTML,
    innerHTML: getInnerHTML,
    setInnerHTML: setInnerHTML,
    query: query,
    queryAll: queryAll,
    queryList: queryList,
    content: content,
    body: docBody,
    head: docHead,
    documentElement: docElement,
    byId: docById,
    create: docCreate,
    open: docOpen,
    write: docWrite,
    close: docClose,
    treeWalker: docWalker,
    frameDocument: frameDocument,
    listen: listen
  };
})();
