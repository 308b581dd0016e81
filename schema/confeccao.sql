-- Back office (ERP) tables of an installation.
-- Written once for every engine: {{AUTO_KEY}} is the engine's auto-numbered
-- integer primary key and {{TABLE_OPTIONS}} the engine's table options.
-- DATETIME and DOUBLE become the engine's names for those types.
-- Every statement ends with a semicolon at the end of its line.

CREATE TABLE Cad_Empresa (
  RazaoSocial VARCHAR(45),
  Fantasia VARCHAR(50),
  CGC VARCHAR(18),
  Inscricao VARCHAR(18),
  InscricaoMunicipal VARCHAR(18),
  Endereco VARCHAR(55),
  Numero INTEGER,
  Bairro VARCHAR(30),
  Cidade VARCHAR(30),
  UF VARCHAR(2),
  CEP VARCHAR(9),
  EMail VARCHAR(36),
  Sincronizacao DATETIME,
  IBGECidade VARCHAR(7),
  Fone VARCHAR(13),
  Fax VARCHAR(20)
) {{TABLE_OPTIONS}};

CREATE TABLE Cad_ICMS (
  UF VARCHAR(2) NOT NULL PRIMARY KEY,
  Aliquota1 DOUBLE,
  Aliquota2 DOUBLE,
  Aliquota3 DOUBLE,
  Aliquota4 DOUBLE
) {{TABLE_OPTIONS}};

CREATE TABLE ECF (
  NF INTEGER
) {{TABLE_OPTIONS}};

CREATE TABLE Splash (
  Nome VARCHAR(30) NOT NULL PRIMARY KEY,
  Senha VARCHAR(30),
  Administrador VARCHAR(1),
  VendedorCRM VARCHAR(3),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};

CREATE TABLE Cad_Vendedor (
  Vendedor VARCHAR(3) NOT NULL PRIMARY KEY,
  Nome VARCHAR(45),
  Comissao DOUBLE,
  Fone VARCHAR(30),
  Celular VARCHAR(15),
  Inativo VARCHAR(1),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};

CREATE TABLE Cad_Produtos (
  Produto VARCHAR(15) NOT NULL PRIMARY KEY,
  Descricao VARCHAR(255),
  Referencia VARCHAR(20),
  CodigoBarras VARCHAR(20),
  Unidade VARCHAR(10),
  Promocao VARCHAR(1),
  Preco_Tabela DOUBLE,
  Grosso DOUBLE,
  Custo DOUBLE,
  Minimo DOUBLE,
  Maximo DOUBLE,
  CF VARCHAR(12),
  IPI DOUBLE,
  ISS DOUBLE,
  PIS DOUBLE,
  Cofins DOUBLE,
  Transparencia DOUBLE,
  AliquotaICMS INTEGER,
  ST VARCHAR(4),
  Comissao DOUBLE,
  Tabela VARCHAR(1),
  Inativo VARCHAR(1),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};
CREATE INDEX IX_Cad_Produtos_Sincronizacao ON Cad_Produtos (Sincronizacao);

CREATE TABLE Cad_Clientes (
  Cliente VARCHAR(5) NOT NULL PRIMARY KEY,
  Nome VARCHAR(50),
  Fantasia VARCHAR(50),
  EMail VARCHAR(50),
  Tipo VARCHAR(1),
  CGC VARCHAR(20),
  Inscricao VARCHAR(20),
  DSP VARCHAR(15),
  Contato VARCHAR(50),
  Fone VARCHAR(30),
  Fax VARCHAR(30),
  RefComercial1 VARCHAR(30),
  Endereco VARCHAR(100),
  Bairro VARCHAR(30),
  Cidade VARCHAR(30),
  UF VARCHAR(2),
  CEP VARCHAR(15),
  IBGECidade VARCHAR(7),
  CCorrente VARCHAR(1),
  Bloqueio VARCHAR(1),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};
CREATE INDEX IX_Cad_Clientes_Nome ON Cad_Clientes (Nome);
CREATE INDEX IX_Cad_Clientes_Sincronizacao ON Cad_Clientes (Sincronizacao);

CREATE TABLE Cad_Faturadores (
  Faturador VARCHAR(2) NOT NULL PRIMARY KEY,
  Nome VARCHAR(30),
  Prazo01 INTEGER
) {{TABLE_OPTIONS}};

CREATE TABLE Estoque (
  Chave1 VARCHAR(6),
  Produto VARCHAR(15),
  Descricao VARCHAR(255),
  Referencia VARCHAR(20),
  Quantidade DOUBLE,
  Preco DOUBLE,
  PCadastro DOUBLE,
  Custo DOUBLE,
  Cliente VARCHAR(5),
  Responsavel VARCHAR(50),
  ER VARCHAR(1),
  Data DATETIME,
  Tipo VARCHAR(10),
  Historico VARCHAR(150),
  Faturado VARCHAR(1),
  Documento VARCHAR(10),
  IPI DOUBLE,
  ICMS DOUBLE,
  ST VARCHAR(4),
  Cancelado VARCHAR(1),
  DAV VARCHAR(20),
  CCF VARCHAR(6),
  Placa VARCHAR(10),
  Unidade VARCHAR(10),
  DescontoItem DOUBLE,
  Desconto DOUBLE,
  SERIALECF VARCHAR(20),
  Lote VARCHAR(20),
  Vendedor VARCHAR(3),
  ComissVendedor DOUBLE,
  Vendedor2 VARCHAR(3),
  ComissVendedor2 DOUBLE
) {{TABLE_OPTIONS}};
-- The stock recount sums the movements in force per product and selects the
-- products moved since a date: both read these two indexes alone, never the
-- rows, so the recount of a million movements stays in memory.
CREATE INDEX IX_Estoque_Produto ON Estoque (Produto, Cancelado, Quantidade);
CREATE INDEX IX_Estoque_Data ON Estoque (Data, Produto);
CREATE INDEX IX_Estoque_Documento ON Estoque (Documento);
CREATE INDEX IX_Estoque_Chave1 ON Estoque (Chave1);

CREATE TABLE Numeracao (
  Chave VARCHAR(6)
) {{TABLE_OPTIONS}};

CREATE TABLE Faturamento (
  Chave VARCHAR(6),
  Data DATETIME,
  Dinheiro DOUBLE,
  Cartao DOUBLE,
  Cheque DOUBLE,
  DifCartao DOUBLE,
  CCorrente DOUBLE,
  Faturador VARCHAR(2),
  Responsavel VARCHAR(50),
  Pedido VARCHAR(6),
  Vendedor VARCHAR(2),
  ComissVendedor DOUBLE,
  Valor_Percentual VARCHAR(1),
  Desconto DOUBLE,
  Faturamento VARCHAR(1),
  CCF VARCHAR(6),
  GNF VARCHAR(6),
  NumeroUsuario VARCHAR(2),
  SerialECF VARCHAR(30),
  ModeloECF VARCHAR(20),
  MFAdicional VARCHAR(1),
  Cancelado VARCHAR(1),
  PreVenda VARCHAR(6)
) {{TABLE_OPTIONS}};
CREATE INDEX IX_Faturamento_Chave ON Faturamento (Chave);
CREATE INDEX IX_Faturamento_Pedido ON Faturamento (Pedido);

CREATE TABLE CAReceber (
  Chave2 {{AUTO_KEY}},
  Chave VARCHAR(6),
  Cliente VARCHAR(5),
  Documento VARCHAR(10),
  Historico VARCHAR(50),
  Tipo VARCHAR(2),
  Valor DOUBLE,
  VLOriginal DOUBLE,
  Valor2 DOUBLE,
  Dias DOUBLE,
  Responsavel VARCHAR(50),
  Emissao DATETIME,
  Vencimento DATETIME,
  Recebimento DATETIME,
  Banco VARCHAR(10),
  Agencia VARCHAR(10),
  Cheque VARCHAR(15),
  PP VARCHAR(1),
  Origem VARCHAR(2),
  Criador VARCHAR(1),
  ComissVendedor DOUBLE,
  Portador VARCHAR(2),
  Cancelado VARCHAR(1)
) {{TABLE_OPTIONS}};
CREATE INDEX IX_CAReceber_Chave ON CAReceber (Chave, Chave2);
CREATE INDEX IX_CAReceber_Documento ON CAReceber (Documento);

CREATE TABLE Pedidos (
  Chave VARCHAR(5) NOT NULL PRIMARY KEY,
  Documento VARCHAR(10),
  Cliente VARCHAR(5),
  Emissao DATETIME,
  Vendedor VARCHAR(3),
  TpRecebimento VARCHAR(10),
  DescontoValor DOUBLE,
  DescontoPer DOUBLE,
  ER VARCHAR(1),
  Atendido VARCHAR(1),
  Cancelado VARCHAR(1),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};
CREATE INDEX IX_Pedidos_Documento ON Pedidos (Documento);
CREATE INDEX IX_Pedidos_Sincronizacao ON Pedidos (Sincronizacao);

CREATE TABLE MovimentoPedidos (
  Chave1 VARCHAR(5),
  Chave2 INTEGER NOT NULL PRIMARY KEY,
  Tipo VARCHAR(10),
  ER VARCHAR(1),
  Produto VARCHAR(15),
  Quantidade DOUBLE,
  Preco DOUBLE,
  DescontoItem DOUBLE,
  IPI DOUBLE,
  ICMS DOUBLE,
  Lote VARCHAR(20),
  Vendedor VARCHAR(3),
  ComissVendedor DOUBLE,
  ComissVendedor2 DOUBLE,
  Cancelado VARCHAR(1),
  Sincronizacao DATETIME
) {{TABLE_OPTIONS}};
CREATE INDEX IX_MovimentoPedidos_Chave1 ON MovimentoPedidos (Chave1);
CREATE INDEX IX_MovimentoPedidos_Sinc ON MovimentoPedidos (Sincronizacao);

CREATE TABLE CARPedidos (
  Chave VARCHAR(5),
  Parcela INTEGER,
  Vencimento DATETIME,
  Valor DOUBLE
) {{TABLE_OPTIONS}};
CREATE INDEX IX_CARPedidos_Chave ON CARPedidos (Chave);

CREATE TABLE PDV (
  Chave1 VARCHAR(5),
  Chave2 INTEGER,
  Data DATETIME,
  Produto VARCHAR(15),
  Quantidade DOUBLE
) {{TABLE_OPTIONS}};
CREATE INDEX IX_PDV_Chave1 ON PDV (Chave1);
CREATE INDEX IX_PDV_Chave2 ON PDV (Chave2);

CREATE TABLE PDV60Mestre (
  Emissao DATETIME NOT NULL,
  Serie VARCHAR(20) NOT NULL,
  Equipamento VARCHAR(3),
  ModeloFiscal VARCHAR(2),
  ModeloECF VARCHAR(15),
  COOInicial INTEGER,
  COOFinal INTEGER,
  Reducoes INTEGER,
  Reinicio INTEGER,
  VendaBruta DOUBLE,
  TotalizadorGeral DOUBLE,
  PRIMARY KEY (Emissao, Serie)
) {{TABLE_OPTIONS}};

CREATE TABLE PDV60Analitico (
  Emissao DATETIME NOT NULL,
  Serie VARCHAR(20) NOT NULL,
  Aliquota VARCHAR(4) NOT NULL,
  TotalizadorParcial DOUBLE,
  PRIMARY KEY (Emissao, Serie, Aliquota)
) {{TABLE_OPTIONS}};
